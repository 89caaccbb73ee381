/*
 * Joins an identifier and image bytes into one blob and splits them again. Thumbnails and display
 * previews start with a 32-bit big-endian number, icons with a 16-bit big-endian length and that
 * many bytes of bundle ID. The image takes the rest, so no length is stored for it.
 */
#include "tovi/session/ImageBlob.h"

#include <limits>

#include "core/UnicodeText.h"
#include "tovi/core/BigEndian.h"

namespace tovi::ImageBlob {
namespace {

Bytes withID(std::uint32_t id, ByteView image) {
    Bytes out;
    out.reserve(4 + image.size());
    appendBigEndian(out, id);
    out.insert(out.end(), image.begin(), image.end());
    return out;
}

} // namespace

Bytes encodeThumbnail(std::uint32_t windowID, ByteView jpeg) {
    return withID(windowID, jpeg);
}

std::optional<Thumbnail> decodeThumbnail(ByteView bytes) {
    // Four bytes of ID and at least one of image.
    if (bytes.size() < 5) return std::nullopt;
    const auto image = bytes.subspan(4);
    return Thumbnail{readBigEndian<std::uint32_t>(bytes, 0), Bytes(image.begin(), image.end())};
}

Bytes encodeIcon(std::string_view bundleID, ByteView png) {
    // A longer ID would not fit the 16-bit length; the empty result is one that decodeIcon
    // refuses.
    if (bundleID.size() > std::numeric_limits<std::uint16_t>::max()) return {};
    Bytes out;
    out.reserve(2 + bundleID.size() + png.size());
    appendBigEndian(out, static_cast<std::uint16_t>(bundleID.size()));
    const auto id = asBytes(bundleID);
    out.insert(out.end(), id.begin(), id.end());
    out.insert(out.end(), png.begin(), png.end());
    return out;
}

std::optional<AppIcon> decodeIcon(ByteView bytes) {
    if (bytes.size() < 3) return std::nullopt;
    const std::size_t length = readBigEndian<std::uint16_t>(bytes, 0);
    // Equality is refused too, so some image must remain: an ID of 3 bytes needs a blob of at
    // least 6.
    if (2 + length >= bytes.size()) return std::nullopt;
    const auto id = asText(bytes.subspan(2, length));
    if (!unicode::isValidUtf8(id)) return std::nullopt;
    const auto image = bytes.subspan(2 + length);
    return AppIcon{std::string(id), Bytes(image.begin(), image.end())};
}

Bytes encodeDisplayPreview(std::uint32_t displayID, ByteView image) {
    return withID(displayID, image);
}

std::optional<DisplayPreview> decodeDisplayPreview(ByteView bytes) {
    // Unlike a thumbnail, a preview may be the ID alone, which leaves image unset.
    if (bytes.size() < 4) return std::nullopt;
    DisplayPreview preview{readBigEndian<std::uint32_t>(bytes, 0), std::nullopt};
    if (bytes.size() > 4) preview.image = Bytes(bytes.begin() + 4, bytes.end());
    return preview;
}

} // namespace tovi::ImageBlob
