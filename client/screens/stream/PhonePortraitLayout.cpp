/*
 * Computes the phone's upright stream screen from top to bottom, each rectangle placed from the
 * one above it. A keyboard height selects the larger variant, which gives the strip's space to the
 * picture and moves the menus into the button row. Callers get that height from `keyboardFor`,
 * which builds both variants and compares them, then construct the layout with it and ask `pane`
 * where the video goes. Sizes are clamped at zero, so a tiny container gives empty rectangles and
 * not negative ones.
 */
#include "screens/stream/PhonePortraitLayout.h"

#include <algorithm>
#include <cmath>

namespace tovi {
namespace {

// v, or 0 when negative or not a number.
double atLeastZero(double v) { return v > 0 ? v : 0; }

template <std::size_t N> std::array<PhoneRect, N> split(const PhoneRect& rect, double gap) {
    // A 362-point row with five slots and gaps of 8 gives (362 - 32) / 5 = 66 per slot.
    const double w = atLeastZero((rect.width - (double(N) - 1) * gap) / double(N));
    std::array<PhoneRect, N> slots{};
    for (std::size_t i = 0; i < N; ++i) slots[i] = {rect.x + double(i) * (w + gap), rect.y, w, rect.height};
    return slots;
}

struct Ruler {
    PhoneRect area;
    double step = 0;
};

// The largest step (at most 36) for which four steps plus 60 points centred on the text-size slot
// stay inside the row's left edge.
Ruler rulerFor(const PhoneRect& row, const PhoneRect& textSlot) {
    const double c = textSlot.midX();
    // On a 320-point screen the slot's centre is 86 from the row's edge, so the step is (172 - 60)
    // / 4 = 28 and the 172-point ruler starts exactly at that edge.
    double q = std::min(36.0, (2 * (c - row.minX()) - 60) / 4);
    q = atLeastZero(q);
    const double width = 4 * q + 60;
    return {{c - width / 2, row.minY(), width, 50}, q};
}

// The keyboard height for a size, by its width and how tall it is.
double keyboardHeight(double w, double h) {
    // The width test comes first so that the ratio never divides by zero. The widths below are
    // tested from the largest down, so their order matters.
    if (w <= 0 || h / w < 1.9) return 233;
    if (w >= 414) return 320;
    if (w >= 390) return 301;
    if (w >= 375) return 310;
    return 320;
}

// The larger variant is worth it when its picture is taller and its six slots are usable.
bool largerPays(PhoneSize size, double k) {
    // At 390 by 844 the reserve is 301 and the picture 391 high against 233, with slots over 53
    // wide, so the larger variant pays.
    const PhonePortraitLayout larger(size, k), standard(size, std::nullopt);
    return larger.picture.height > standard.picture.height && larger.menus.width >= 44;
}

} // namespace

PhonePortraitLayout::PhonePortraitLayout(PhoneSize size_, std::optional<double> keyboard_)
    : size(size_), keyboard(keyboard_) {
    const double W = size.width, H = size.height;
    const double e = atLeastZero(W - 16);
    const double reserve = keyboard ? std::max(136.0, *keyboard) : 0;
    // 152 is all that is stacked around the picture down to the trackpad: 8 + 24 + 50 + 6 + 10 +
    // 44 + 10. Changing a spacing below means changing it here too. In the standard variant 240 is
    // the same sum with its strip and bottom margin, and 120 is left for the trackpad.
    const double g = keyboard ? atLeastZero(std::floor(H - reserve - 152))
                              : std::min(atLeastZero(H - 240 - 120), std::floor(e / 1.6));
    picture = {8, 8, e, g};

    const double m = atLeastZero(W - 28);
    row1 = {14, picture.maxY() + 24, m, 50};
    buttons = split<5>(row1, 8);

    const double o = atLeastZero(W - 12);
    if (!keyboard) {
        strip = {6, row1.maxY() + 16, o, 62};
        // The menus sit in the strip's row under the last button, and the strip beside them ends 8
        // points earlier.
        menus = {buttons[4].x, strip.minY() + 6, buttons[4].width, 50};
        stripBesideMenus = {6, strip.minY(), atLeastZero(menus.minX() - 8 - 6), 62};
        buttonsBesideMenus = buttons;
    } else {
        const auto six = split<6>(row1, 8);
        menus = six[1];
        buttonsBesideMenus = {six[0], six[2], six[3], six[4], six[5]};
        // The strip has no height here but keeps its position, because the keys are placed from
        // its lower edge.
        strip = stripBesideMenus = {6, row1.maxY() + 6, o, 0};
    }

    keys = {14, strip.maxY() + 10, m, 44};
    caps = split<6>(keys, 8);

    double top = keys.maxY() + 10;
    // The trackpad starts where the reserved keyboard space does, unless a very short screen
    // pushes the keys below that point.
    if (keyboard) top = std::max(top, H - reserve);
    trackpad = {14, top, m, atLeastZero(H - 16 - top)};
    trackpadSpan = trackpad.width / 1.6;

    const auto standardRuler = rulerFor(row1, buttons[1]);
    ruler = standardRuler.area;
    rulerStep = standardRuler.step;
    const auto besideRuler = rulerFor(row1, buttonsBesideMenus[1]);
    rulerBesideMenus = besideRuler.area;
    rulerStepBesideMenus = besideRuler.step;

    const double panelTop = row1.maxY() + 8;
    settings = {14, panelTop, m, atLeastZero(H - 16 - panelTop)};
    // The larger variant's drawer covers the picture, 8 points clear of the top and of the button
    // row, which leaves the lower part free for the keyboard.
    drawer = keyboard ? PhoneRect{14, 8, m, atLeastZero(row1.minY() - 16)} : settings;
    // Anchors are fractions of the container, here the panel's top-right corner; an empty
    // container gets fixed values to avoid dividing by zero.
    settingsAnchorX = W > 0 ? settings.maxX() / W : 1;
    settingsAnchorY = H > 0 ? settings.minY() / H : 0;

    // The two areas leave the button row between them undimmed.
    dim = {PhoneRect{0, 0, W, row1.minY()}, PhoneRect{0, row1.maxY(), W, atLeastZero(H - row1.maxY())}};
}

PhoneRect PhonePortraitLayout::pane(PhoneSize video) const {
    if (!keyboard || picture.width <= 0 || picture.height <= 0) return picture;
    const bool known = video.width > 0 && video.height > 0;
    // Until the video's size is known, the pane assumes 1.6 to 1.
    const double vw = known ? video.width : 1.6, vh = known ? video.height : 1;
    const double fullWidthHeight = picture.width * vh / vw;
    // In a 374 by 391 picture a 1.6 : 1 video needs 233.75 of height, so it fills the width at
    // 233, aligned to the top. A 1 : 2 video would need 748, so it takes the full height, 195 wide
    // and centred. The added 0.01 keeps rounding error from costing a whole point.
    if (picture.height + 0.01 >= fullWidthHeight)
        return {picture.x, picture.y, picture.width, std::min(std::floor(fullWidthHeight + 0.01), picture.height)};
    const double w = std::min(std::floor(picture.height * vw / vh + 0.01), picture.width);
    return {picture.x + std::floor((picture.width - w) * 0.5), picture.y, w, picture.height};
}

std::optional<double> PhonePortraitLayout::keyboardFor(PhoneSize size, bool largerPicture, bool foldable) {
    if (!largerPicture || foldable) return std::nullopt;
    const double k = keyboardHeight(size.width, size.height);
    if (!largerPays(size, k)) return std::nullopt;
    return k;
}

bool PhonePortraitLayout::offersLargerPicture(PhoneSize screen) {
    // The sides are ordered first, so the answer is the same when the screen is held sideways.
    const PhoneSize upright{std::min(screen.width, screen.height), std::max(screen.width, screen.height)};
    return largerPays(upright, keyboardHeight(upright.width, upright.height));
}

} // namespace tovi
