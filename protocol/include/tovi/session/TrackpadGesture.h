#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "tovi/core/Wire.h"

namespace tovi {

// Asks the Mac to perform a named trackpad gesture (kind gesture). Sent only while the host's
// window list announces `gestures` of at least `generation`. Any name decodes; it is not checked
// against `names`.
struct TrackpadGesture {
    static constexpr std::string_view swipeUp = "swipeUp";
    static constexpr std::string_view swipeDown = "swipeDown";
    static constexpr std::string_view swipeLeft = "swipeLeft";
    static constexpr std::string_view swipeRight = "swipeRight";
    static constexpr std::string_view pinch = "pinch";
    static constexpr std::string_view spread = "spread";
    static constexpr std::array<std::string_view, 6> names{swipeUp, swipeDown, swipeLeft, swipeRight, pinch, spread};
    static constexpr std::int64_t generation = 1;

    std::string gesture;
    std::optional<std::int64_t> fingers;

    static constexpr auto wireFields() {
        return std::tuple{Wire::field("gesture", &TrackpadGesture::gesture),
                          Wire::field("fingers", &TrackpadGesture::fingers)};
    }
    bool operator==(const TrackpadGesture&) const = default;
};

} // namespace tovi
