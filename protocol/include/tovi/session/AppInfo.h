#pragma once

#include <string>
#include <tuple>

#include "tovi/core/Wire.h"

namespace tovi {

// One launchable Mac app; `bundleID` is its identity in lists and the key of its icon. The app
// list (kind appList) is a bare JSON array of these.
struct AppInfo {
    std::string name;
    std::string bundleID;

    static constexpr auto wireFields() {
        return std::tuple{Wire::field("name", &AppInfo::name), Wire::field("bundleID", &AppInfo::bundleID)};
    }
    bool operator==(const AppInfo&) const = default;
};

} // namespace tovi
