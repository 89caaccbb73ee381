#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "tovi/core/Wire.h"

namespace tovi {

// One Mac window of the window list. `id` keys thumbnails and `window` sources, `bundleID` app
// icons. The units of width and height are the host's.
struct WindowInfo {
    std::uint32_t id = 0;
    std::string title;
    std::string appName;
    std::string bundleID;
    std::int64_t width = 0;
    std::int64_t height = 0;

    static constexpr auto wireFields() {
        return std::tuple{Wire::field("id", &WindowInfo::id),           Wire::field("title", &WindowInfo::title),
                          Wire::field("appName", &WindowInfo::appName), Wire::field("bundleID", &WindowInfo::bundleID),
                          Wire::field("width", &WindowInfo::width),     Wire::field("height", &WindowInfo::height)};
    }
    bool operator==(const WindowInfo&) const = default;
};

} // namespace tovi
