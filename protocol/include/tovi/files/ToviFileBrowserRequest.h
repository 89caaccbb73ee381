#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "tovi/core/Bytes.h"
#include "tovi/core/Wire.h"

namespace tovi {

// A request of the remote file browser, the JSON payload of a file-browser message from the
// device. Absent fields are left out of the JSON.
struct ToviFileBrowserRequest {
    static constexpr std::string_view list = "list";                 // path (absent: the top)
    static constexpr std::string_view download = "download";         // path, transferID
    static constexpr std::string_view uploadStart = "uploadStart";   // path, transferID, fileName, totalBytes
    static constexpr std::string_view uploadChunk = "uploadChunk";   // transferID, offset, data
    static constexpr std::string_view uploadFinish = "uploadFinish"; // transferID
    static constexpr std::string_view cancel = "cancel";             // transferID

    std::string op{};
    std::optional<std::string> path{};
    std::optional<std::string> transferID{};
    std::optional<std::string> fileName{};
    std::optional<std::uint64_t> totalBytes{};
    std::optional<std::uint64_t> offset{};
    std::optional<Bytes> data{};

    static constexpr auto wireFields() {
        using R = ToviFileBrowserRequest;
        return std::tuple{Wire::field("op", &R::op),
                          Wire::field("path", &R::path),
                          Wire::field("transferID", &R::transferID),
                          Wire::field("fileName", &R::fileName),
                          Wire::field("totalBytes", &R::totalBytes),
                          Wire::field("offset", &R::offset),
                          Wire::field("data", &R::data)};
    }
    bool operator==(const ToviFileBrowserRequest&) const = default;

    // The payload exactly as Wire::encode writes it, and read exactly as Wire::decode judges it;
    // a chunk's `data` is written and read straight as Base64, not through the JSON codec.
    Bytes encoded() const;
    static std::optional<ToviFileBrowserRequest> decode(ByteView payload);
};

} // namespace tovi
