#pragma once

// The twelve 12 × 12 pixel icons, their placement in a frame, and the system symbol names that
// the toolbar shows as one of them.

#include <QRectF>

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace tovi::ToviPixelIcon {

enum class Kind { mac, tablet, cloud, link, settings, heart, check, play, shield, keyboard, search, menu, bolt };

inline constexpr std::array<Kind, 13> allKinds{Kind::mac,   Kind::tablet, Kind::cloud,    Kind::link,
                                               Kind::settings, Kind::heart, Kind::check, Kind::play,
                                               Kind::shield, Kind::keyboard, Kind::search, Kind::menu,
                                               Kind::bolt};

// Twelve rows of twelve characters, top row first: '1' a filled cell, '0' an empty one.
const std::array<std::string_view, 12>& bitmap(Kind kind);

std::string_view name(Kind kind);
std::optional<Kind> named(std::string_view name);

// Whole-point cells, centred on whole points: cell = floor(min(W, H) / 12).
struct Placement {
    double cell = 0;
    double x0 = 0;
    double y0 = 0;
};
Placement place(double width, double height);

// The filled cells of `kind` in a frame of the given size, as squares, row by row.
std::vector<QRectF> cells(Kind kind, double width, double height);

// The pixel icon standing for a system symbol name (exact, case-sensitive), or nothing.
std::optional<Kind> toolbarKind(std::string_view symbol);

// The desktop has no system symbols: a symbol name the app uses that no pixel icon stands for is
// drawn as this character (UTF-8) of the interface font instead; empty for an unknown name.
std::string_view toolbarGlyph(std::string_view symbol);

} // namespace tovi::ToviPixelIcon
