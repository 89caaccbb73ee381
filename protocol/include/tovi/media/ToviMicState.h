#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "tovi/core/Wire.h"

namespace tovi {

// The host's report on the lent microphone (`toviMicState`, host to client).
struct ToviMicState {
    static constexpr std::uint8_t idle = 0;
    static constexpr std::uint8_t active = 1;
    static constexpr std::uint8_t unavailable = 2;

    std::uint8_t status = idle;
    // The Mac audio device that receives the samples; none when the Mac has no suitable one.
    std::optional<std::string> deviceName;

    bool operator==(const ToviMicState&) const = default;

    static constexpr auto wireFields() {
        return std::tuple{Wire::field("status", &ToviMicState::status),
                          Wire::field("deviceName", &ToviMicState::deviceName)};
    }
};

} // namespace tovi
