#pragma once

// Every rectangle of the stream screen on a phone held upright, computed once from the container
// size and, for the larger-picture variant, the keyboard height to keep free. Points, origin at
// the container's top-left corner, y downwards. Pure; no state.

#include <array>
#include <optional>

namespace tovi {

struct PhoneRect {
    double x = 0, y = 0, width = 0, height = 0;
    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }
    bool operator==(const PhoneRect&) const = default;
};

struct PhoneSize {
    double width = 0, height = 0;
    bool operator==(const PhoneSize&) const = default;
};

struct PhonePortraitLayout {
    PhoneSize size;
    std::optional<double> keyboard;
    PhoneRect picture, row1;
    std::array<PhoneRect, 5> buttons{}, buttonsBesideMenus{};
    PhoneRect strip, menus, stripBesideMenus, keys;
    std::array<PhoneRect, 6> caps{};
    PhoneRect trackpad;
    double trackpadSpan = 0;
    PhoneRect ruler;
    double rulerStep = 0;
    PhoneRect rulerBesideMenus;
    double rulerStepBesideMenus = 0;
    PhoneRect drawer, settings;
    double settingsAnchorX = 1, settingsAnchorY = 0;
    std::array<PhoneRect, 2> dim{};

    // No keyboard height: the standard variant with its 1.6 : 1 picture and the strip row.
    PhonePortraitLayout(PhoneSize size, std::optional<double> keyboard);

    bool larger() const { return keyboard.has_value(); }
    // The part of `picture` the video fills in the larger variant; `picture` in the standard one.
    PhoneRect pane(PhoneSize video) const;

    // The keyboard height the larger variant reserves, or none for the standard variant.
    static std::optional<double> keyboardFor(PhoneSize size, bool largerPicture, bool foldable);
    // Whether the larger-picture switch is worth offering on this screen, held upright.
    static bool offersLargerPicture(PhoneSize screen);

    bool operator==(const PhonePortraitLayout&) const = default;
};

} // namespace tovi
