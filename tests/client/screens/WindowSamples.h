#pragma once

// A Mac window for the screen's tests: its id, app name and bundle identifier.

#include <cstdint>
#include <string>

#include "tovi/session/WindowInfo.h"

namespace tovi::testing {

inline WindowInfo sampleWindow(std::uint32_t id, std::string app, std::string bundle) {
    WindowInfo w;
    w.id = id;
    w.title = "Title " + std::to_string(id);
    w.appName = std::move(app);
    w.bundleID = std::move(bundle);
    return w;
}

} // namespace tovi::testing
