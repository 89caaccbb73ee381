#pragma once

#include <functional>
#include <string>
#include <tuple>

#include "tovi/Wire.h"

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
struct std::hash<tovi::ToviRemoteRoot> {
    std::size_t operator()(const tovi::ToviRemoteRoot& root) const noexcept {
        const std::hash<std::string> text;
        std::size_t seed = text(root.id);
        for (const auto* part : {&root.title, &root.path}) seed = seed * 31 + text(*part);
        return seed;
    }
};
