#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "tovi/core/Wire.h"

namespace tovi {

// Why the Mac ends or refuses a session (kind goodbye).
struct Goodbye {
    static constexpr std::string_view removed = "removed";         // this device is no longer paired
    static constexpr std::string_view remoteOff = "remoteOff";     // away access is off
    static constexpr std::string_view internetOff = "internetOff"; // internet access is off
    static constexpr std::string_view quit = "quit";
    static constexpr std::string_view busy = "busy";
    static constexpr std::string_view pairingRequired = "pairingRequired";
    static constexpr std::string_view update = "update"; // this program is too old

    std::string reason; // other reasons are carried unchanged
    std::optional<std::string> message;
    std::optional<std::string> minimumVersion;
    std::optional<bool> reconnect;

    static constexpr auto wireFields() {
        return std::tuple{Wire::field("reason", &Goodbye::reason), Wire::field("message", &Goodbye::message),
                          Wire::field("minimumVersion", &Goodbye::minimumVersion),
                          Wire::field("reconnect", &Goodbye::reconnect)};
    }
    bool operator==(const Goodbye&) const = default;
};

} // namespace tovi
