#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "tovi/session/StreamSource.h"
#include "tovi/session/ToviDisplay.h"
#include "tovi/session/WindowInfo.h"
#include "tovi/core/Wire.h"

namespace tovi {

// The host's windows, displays and capabilities (kind windowList). The first one of a session
// completes the connection.
struct WindowList {
    std::optional<std::vector<ToviDisplay>> displays;
    std::optional<std::uint32_t> desktopDisplay;  // the display a `desktop` source shows
    std::optional<std::int64_t> frameRateCeiling; // the session takes 120 when absent
    std::string macName;
    std::vector<WindowInfo> windows;
    StreamSource active;
    std::optional<std::string> launchID; // the host program's current run
    std::optional<std::string> hostVersion;
    std::optional<std::int64_t> protocol;  // the host's protocol generation
    std::optional<std::int64_t> gestures;  // trackpad gestures are sent only when at least 1
    std::optional<std::int64_t> clipboard; // above 0: the host shares the clipboard

    static constexpr auto wireFields() {
        using L = WindowList;
        return std::tuple{Wire::field("displays", &L::displays),
                          Wire::field("desktopDisplay", &L::desktopDisplay),
                          Wire::field("frameRateCeiling", &L::frameRateCeiling),
                          Wire::field("macName", &L::macName),
                          Wire::field("windows", &L::windows),
                          Wire::field("active", &L::active),
                          Wire::field("launchID", &L::launchID),
                          Wire::field("hostVersion", &L::hostVersion),
                          Wire::field("protocol", &L::protocol),
                          Wire::field("gestures", &L::gestures),
                          Wire::field("clipboard", &L::clipboard)};
    }
    bool operator==(const WindowList&) const = default;
};

} // namespace tovi
