#pragma once

// The binary image payloads of the window strip, the app drawer and the display picker. All
// integers big-endian. The image bytes are not looked at here; the receiver decodes them with
// its own size and allocation limits and drops what it cannot read.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tovi/core/Bytes.h"

namespace tovi {

struct Thumbnail {
    std::uint32_t windowID = 0;
    Bytes jpeg;
    bool operator==(const Thumbnail&) const = default;
};

struct AppIcon {
    std::string bundleID;
    Bytes png;
    bool operator==(const AppIcon&) const = default;
};

struct DisplayPreview {
    std::uint32_t displayID = 0;
    std::optional<Bytes> image; // none when the payload is exactly the id
    bool operator==(const DisplayPreview&) const = default;
};

namespace ImageBlob {

// Window id (4 bytes), then the JPEG bytes.
Bytes encodeThumbnail(std::uint32_t windowID, ByteView jpeg);
// Nothing unless there is an id and at least one image byte.
std::optional<Thumbnail> decodeThumbnail(ByteView bytes);

// Identifier length (2 bytes), the UTF-8 identifier, then the PNG bytes. The blob has no form
// for an identifier over 65,535 bytes: such a call gives an empty payload.
Bytes encodeIcon(std::string_view bundleID, ByteView png);
// Nothing when no image byte follows the identifier or the identifier is not valid UTF-8.
std::optional<AppIcon> decodeIcon(ByteView bytes);

// Display id (4 bytes), then an image in any format, or nothing more.
Bytes encodeDisplayPreview(std::uint32_t displayID, ByteView image);
// Nothing under 4 bytes.
std::optional<DisplayPreview> decodeDisplayPreview(ByteView bytes);

} // namespace ImageBlob
} // namespace tovi
