#pragma once

#include <cstdint>
#include <optional>
#include <tuple>

#include "tovi/core/Wire.h"

namespace tovi {

// What the client shows the stream in (kind viewport). Sent only when both sides are above 0;
// a non-finite scale cannot be encoded and goes out as an empty payload.
struct Viewport {
    double width = 0;                // points
    double height = 0;               // points
    std::optional<double> scale;     // pixels per point
    std::optional<bool> localCursor; // true while the client draws the Mac pointer itself
    std::optional<std::int64_t> fps; // the highest frame rate the client wants

    static constexpr auto wireFields() {
        return std::tuple{Wire::field("width", &Viewport::width), Wire::field("height", &Viewport::height),
                          Wire::field("scale", &Viewport::scale), Wire::field("localCursor", &Viewport::localCursor),
                          Wire::field("fps", &Viewport::fps)};
    }
    bool operator==(const Viewport&) const = default;
};

} // namespace tovi
