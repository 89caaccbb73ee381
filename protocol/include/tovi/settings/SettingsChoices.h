#pragma once

// The fixed values the settings panel offers.

#include <array>
#include <cstdint>
#include <vector>

namespace tovi::SettingsChoices {

inline constexpr std::int64_t frameRateCeiling = 240;
inline constexpr std::array<std::int64_t, 4> maxFPS{30, 60, 120, 240};
// Full Retina detail first, then standard.
inline constexpr std::array<double, 2> captureScale{2.0, 1.0};
// The raw values of the quality presets, in their order.
std::vector<std::int64_t> bitrate();

} // namespace tovi::SettingsChoices
