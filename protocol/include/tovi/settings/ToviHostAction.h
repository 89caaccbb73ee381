#pragma once

// Power and display actions of the Mac host and its two switches (message kind toviHostAction).
// The action name is free text: any name is carried unchanged; only the constants below mean
// something.

#include <optional>
#include <string>
#include <string_view>

#include "tovi/core/Wire.h"

namespace tovi {

struct ToviHostActionRequest {
    static constexpr std::string_view status = "status"; // names a response that only reports the switches
    static constexpr std::string_view wakeDisplay = "wakeDisplay";
    static constexpr std::string_view lockScreen = "lockScreen";
    static constexpr std::string_view sleepDisplay = "sleepDisplay";
    static constexpr std::string_view sleepMac = "sleepMac";
    static constexpr std::string_view restartMac = "restartMac";
    static constexpr std::string_view setKeepAwake = "setKeepAwake"; // with `enabled`
    static constexpr std::string_view setAutoCleanVirtualScreens = "setAutoCleanVirtualScreens"; // with `enabled`
    static constexpr std::string_view removeAllVirtualScreens = "removeAllVirtualScreens";

    std::string action;
    std::optional<bool> enabled; // the wanted state of a switch; absent for the other actions

    static constexpr auto wireFields() {
        return std::tuple{Wire::field("action", &ToviHostActionRequest::action),
                          Wire::field("enabled", &ToviHostActionRequest::enabled)};
    }
    bool operator==(const ToviHostActionRequest&) const = default;
};

struct ToviHostActionResponse {
    std::string action; // the action answered, or "status" for a pure state report
    bool ok = false;
    std::optional<std::string> message;
    std::optional<bool> keepAwake;
    std::optional<bool> autoCleanVirtualScreens;

    static constexpr auto wireFields() {
        return std::tuple{Wire::field("action", &ToviHostActionResponse::action),
                          Wire::field("ok", &ToviHostActionResponse::ok),
                          Wire::field("message", &ToviHostActionResponse::message),
                          Wire::field("keepAwake", &ToviHostActionResponse::keepAwake),
                          Wire::field("autoCleanVirtualScreens", &ToviHostActionResponse::autoCleanVirtualScreens)};
    }
    bool operator==(const ToviHostActionResponse&) const = default;
};

} // namespace tovi
