#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "tovi/core/Bytes.h"
#include "tovi/files/ToviRemoteFileEntry.h"
#include "tovi/files/ToviRemoteRoot.h"
#include "tovi/core/Wire.h"

namespace tovi {

// An answer of the remote file browser, the JSON payload of a file-browser message from the Mac.
// One malformed root or entry makes the whole response unreadable. An `op` this side does not
// know is carried unchanged; the receiver ignores it.
struct ToviFileBrowserResponse {
    // ok; when ok path, displayName, parentPath, entries, else message; roots with either
    static constexpr std::string_view listing = "listing";
    static constexpr std::string_view downloadStart = "downloadStart"; // transferID, fileName, totalBytes
    static constexpr std::string_view downloadChunk = "downloadChunk"; // transferID, offset, data, eof
    static constexpr std::string_view transferResult = "transferResult"; // transferID, ok, message

    std::string op{};
    std::optional<std::string> path{};
    std::optional<std::string> displayName{};
    std::optional<std::string> parentPath{}; // absent at the top
    std::optional<std::vector<ToviRemoteRoot>> roots{}; // when present, replaces the device's roots
    std::optional<std::vector<ToviRemoteFileEntry>> entries{}; // absent with ok true: an empty folder
    std::optional<std::string> transferID{};
    std::optional<std::string> fileName{};
    std::optional<std::uint64_t> totalBytes{};
    std::optional<std::uint64_t> offset{};
    std::optional<Bytes> data{};
    std::optional<bool> eof{};
    std::optional<bool> ok{};
    std::optional<std::string> message{}; // the Mac's reason when ok is not true

    // Only an explicit true is success; absent counts as failure.
    bool succeeded() const { return ok == true; }

    static constexpr auto wireFields() {
        using R = ToviFileBrowserResponse;
        return std::tuple{Wire::field("op", &R::op),
                          Wire::field("path", &R::path),
                          Wire::field("displayName", &R::displayName),
                          Wire::field("parentPath", &R::parentPath),
                          Wire::field("roots", &R::roots),
                          Wire::field("entries", &R::entries),
                          Wire::field("transferID", &R::transferID),
                          Wire::field("fileName", &R::fileName),
                          Wire::field("totalBytes", &R::totalBytes),
                          Wire::field("offset", &R::offset),
                          Wire::field("data", &R::data),
                          Wire::field("eof", &R::eof),
                          Wire::field("ok", &R::ok),
                          Wire::field("message", &R::message)};
    }
    bool operator==(const ToviFileBrowserResponse&) const = default;

    // The payload exactly as Wire::encode writes it, and read exactly as Wire::decode judges it;
    // a chunk's `data` is written and read straight as Base64, not through the JSON codec.
    Bytes encoded() const;
    static std::optional<ToviFileBrowserResponse> decode(ByteView payload);
};

} // namespace tovi
