#pragma once

// The host's adjustable stream settings, as its reports carry them and as a change request
// lays new values over them.

#include <cstdint>
#include <optional>

#include "tovi/core/Wire.h"
#include "tovi/core/WireHash.h"

namespace tovi {

struct StreamSettings {
    std::int64_t maxFPS = 0;    // frame-rate limit, frames per second
    std::int64_t bitrate = 0;   // target bit rate, bits per second
    double captureScale = 0;    // capture pixels per screen point (2.0 full Retina detail, 1.0 standard)
    bool prioritizeSpeed = false;
    bool virtualDisplay = false;
    std::optional<bool> directWireless; // absent when the host does not report it

    static constexpr auto wireFields() {
        return std::tuple{Wire::field("maxFPS", &StreamSettings::maxFPS),
                          Wire::field("bitrate", &StreamSettings::bitrate),
                          Wire::field("captureScale", &StreamSettings::captureScale),
                          Wire::field("prioritizeSpeed", &StreamSettings::prioritizeSpeed),
                          Wire::field("virtualDisplay", &StreamSettings::virtualDisplay),
                          Wire::field("directWireless", &StreamSettings::directWireless)};
    }
    bool operator==(const StreamSettings&) const = default;
};

} // namespace tovi

template <>
struct std::hash<tovi::StreamSettings> : tovi::Wire::Hasher<tovi::StreamSettings> {};
