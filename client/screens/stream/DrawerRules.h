#pragma once

// The app drawer's lists: open apps from the window list (in the order their first windows
// appear) and the other apps of the host's list, sorted as a file browser sorts names, both
// filtered by the search text; and which window a tap on an open app shows. Pure.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tovi/session/AppInfo.h"
#include "tovi/session/StreamSource.h"
#include "tovi/session/WindowInfo.h"

namespace tovi::DrawerRules {

struct OpenApp {
    std::string bundleID;
    std::string name;
    std::vector<WindowInfo> windows;
    bool operator==(const OpenApp&) const = default;
};

// The search passes every name when it is empty after trimming spaces and tabs, else names that
// contain it, letter case ignored.
bool passes(const std::string& name, const std::string& search);
std::vector<OpenApp> openApps(const std::vector<WindowInfo>& windows, const std::string& search);
std::vector<AppInfo> closedApps(const std::vector<AppInfo>& apps, const std::vector<WindowInfo>& windows,
                                const std::string& search);
std::optional<std::string> activeBundleID(const std::vector<WindowInfo>& windows, const StreamSource& active);
// The window a tap shows: the app's first, or the one after the shown one of the same app
// (wrapping); none for an app without windows.
std::optional<std::uint32_t> target(const OpenApp& app, const StreamSource& active);
// Case-insensitive comparison with runs of digits compared as numbers: "app 2" < "App 10".
bool namesInOrder(const std::string& a, const std::string& b);
// "1 window" or "N windows".
std::string windowCount(std::size_t count);

} // namespace tovi::DrawerRules
