#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "tovi/core/Wire.h"

namespace tovi {

// How the stream arrived in the last second (kind clientStats, once a second). Every median and
// maximum is -1 when the interval had no samples. The client always sends all six fields; the
// maxima are optional for readers only.
struct ClientStats {
    std::int64_t fps = 0;         // pictures shown
    std::int64_t frameAgeMs = -1; // median picture age
    std::int64_t rttMs = -1;      // median round trip
    std::string device;           // the same name as Hello::device
    std::optional<std::int64_t> frameAgeMaxMs;
    std::optional<std::int64_t> rttMaxMs;

    static constexpr auto wireFields() {
        using S = ClientStats;
        return std::tuple{Wire::field("fps", &S::fps),
                          Wire::field("frameAgeMs", &S::frameAgeMs),
                          Wire::field("rttMs", &S::rttMs),
                          Wire::field("device", &S::device),
                          Wire::field("frameAgeMaxMs", &S::frameAgeMaxMs),
                          Wire::field("rttMaxMs", &S::rttMaxMs)};
    }
    bool operator==(const ClientStats&) const = default;
};

} // namespace tovi
