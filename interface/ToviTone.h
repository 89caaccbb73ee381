#pragma once

// The six panel tones, in their fixed order, and their colours per scheme.

#include "ToviStyle.h"

#include <array>
#include <optional>
#include <string_view>

namespace tovi {

enum class ToviTone { paper, mint, rose, butter, sky, lavender };

namespace ToviTones {

inline constexpr std::array<ToviTone, 6> allCases{ToviTone::paper, ToviTone::mint,   ToviTone::rose,
                                                  ToviTone::butter, ToviTone::sky, ToviTone::lavender};

// `paper` is always the style's card colour of the scheme.
QColor color(ToviTone tone, ColorScheme scheme);

std::string_view name(ToviTone tone);
std::optional<ToviTone> named(std::string_view name);

} // namespace ToviTones
} // namespace tovi
