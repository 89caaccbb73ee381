#pragma once

#include <string>
#include <tuple>

#include "tovi/core/Wire.h"
#include "tovi/core/WireHash.h"

namespace tovi {

// One place the Mac offers as a starting point of the file browser.
struct ToviRemoteRoot {
    std::string id;    // identity within the list of roots
    std::string title; // display name
    std::string path;  // sent as the path of a "list" request

    static constexpr auto wireFields() {
        return std::tuple{Wire::field("id", &ToviRemoteRoot::id), Wire::field("title", &ToviRemoteRoot::title),
                          Wire::field("path", &ToviRemoteRoot::path)};
    }
    bool operator==(const ToviRemoteRoot&) const = default;
};

} // namespace tovi

template <>
struct std::hash<tovi::ToviRemoteRoot> : tovi::Wire::Hasher<tovi::ToviRemoteRoot> {};
