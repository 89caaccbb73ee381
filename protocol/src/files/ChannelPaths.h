#pragma once

// Small path helpers shared by the two halves of the file channel.

#include <filesystem>
#include <string>
#include <vector>

namespace tovi::ChannelPaths {

// The last component of a location the user chose ("b" for "/a/b/").
inline std::string lastComponent(const std::filesystem::path& location) {
    auto name = location.filename();
    if (name.empty() && location.has_parent_path()) name = location.parent_path().filename();
    return name.string();
}

inline std::string joined(const std::vector<std::string>& components) {
    std::string out;
    for (const auto& component : components) {
        if (!out.empty()) out += '/';
        out += component;
    }
    return out;
}

} // namespace tovi::ChannelPaths
