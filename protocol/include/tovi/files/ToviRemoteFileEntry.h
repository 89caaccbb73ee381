#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "tovi/core/Wire.h"
#include "tovi/core/WireHash.h"

namespace tovi {

// One file or folder of a listing; every member is required.
struct ToviRemoteFileEntry {
    std::string id;           // identity within its listing
    std::string name;         // display name
    std::string path;         // full path on the Mac, sent back to list a folder or fetch a file
    bool isDirectory = false;
    std::uint64_t size = 0;   // bytes
    double modifiedAt = 0;    // seconds since 1970-01-01 00:00 UTC; must be finite to encode

    static constexpr auto wireFields() {
        return std::tuple{Wire::field("id", &ToviRemoteFileEntry::id), Wire::field("name", &ToviRemoteFileEntry::name),
                          Wire::field("path", &ToviRemoteFileEntry::path),
                          Wire::field("isDirectory", &ToviRemoteFileEntry::isDirectory),
                          Wire::field("size", &ToviRemoteFileEntry::size),
                          Wire::field("modifiedAt", &ToviRemoteFileEntry::modifiedAt)};
    }
    bool operator==(const ToviRemoteFileEntry&) const = default;
};

} // namespace tovi

template <>
struct std::hash<tovi::ToviRemoteFileEntry> : tovi::Wire::Hasher<tovi::ToviRemoteFileEntry> {};
