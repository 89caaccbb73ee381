#pragma once

#include <string>
#include <tuple>

#include "tovi/core/Wire.h"

namespace tovi {

// Asks the host to open an app (kind launchApp).
struct LaunchApp {
    std::string bundleID;

    static constexpr auto wireFields() { return std::tuple{Wire::field("bundleID", &LaunchApp::bundleID)}; }
    bool operator==(const LaunchApp&) const = default;
};

} // namespace tovi
