#pragma once

// A request to change the host's stream settings (message kind changeSettings, client to host).
// A present field asks for that setting, an absent one leaves it alone; any combination is valid,
// none at all included. The host repeats `token` in the `answering` member of its next report.

#include <cstdint>
#include <optional>

#include "tovi/settings/StreamSettings.h"
#include "tovi/core/Wire.h"
#include "tovi/core/WireHash.h"

namespace tovi {

struct HostSettingsChange {
    std::optional<std::int64_t> token = std::nullopt;
    std::optional<std::int64_t> maxFPS = std::nullopt;
    std::optional<std::int64_t> bitrate = std::nullopt;
    std::optional<double> captureScale = std::nullopt;
    std::optional<bool> prioritizeSpeed = std::nullopt;
    std::optional<bool> virtualDisplay = std::nullopt;
    std::optional<bool> directWireless = std::nullopt;

    // No settings field present; the token does not count.
    bool isEmpty() const;
    // `settings` with every present field of this change laid over it.
    StreamSettings applied(const StreamSettings& settings) const;

    static constexpr auto wireFields() {
        return std::tuple{Wire::field("token", &HostSettingsChange::token),
                          Wire::field("maxFPS", &HostSettingsChange::maxFPS),
                          Wire::field("bitrate", &HostSettingsChange::bitrate),
                          Wire::field("captureScale", &HostSettingsChange::captureScale),
                          Wire::field("prioritizeSpeed", &HostSettingsChange::prioritizeSpeed),
                          Wire::field("virtualDisplay", &HostSettingsChange::virtualDisplay),
                          Wire::field("directWireless", &HostSettingsChange::directWireless)};
    }
    bool operator==(const HostSettingsChange&) const = default;
};

} // namespace tovi

template <>
struct std::hash<tovi::HostSettingsChange> : tovi::Wire::Hasher<tovi::HostSettingsChange> {};
