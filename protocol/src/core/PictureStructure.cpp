#include "tovi/core/PictureStructure.h"

#include <algorithm>
#include <cstring>

namespace tovi::PictureStructure {
namespace {

constexpr std::uint8_t pngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

std::uint32_t big32(const std::uint8_t* at) {
    return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 | at[3];
}
std::uint32_t big16(const std::uint8_t* at) { return std::uint32_t{at[0]} << 8 | at[1]; }

bool isText(const std::uint8_t* type) {
    return std::memcmp(type, "tEXt", 4) == 0 || std::memcmp(type, "zTXt", 4) == 0 || std::memcmp(type, "iTXt", 4) == 0;
}

// Start-of-frame markers: C0-CF but DHT (C4), JPG (C8) and DAC (CC).
bool isFrameStart(std::uint8_t marker) {
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

// Walks a JPEG's segments from after SOI; calls `frame` with each start-of-frame segment's body.
// False when a segment declares more than is left or the markers are not markers.
template <typename Frame>
bool walkJpeg(ByteView bytes, Frame frame) {
    std::size_t at = 2;
    while (at < bytes.size()) {
        if (bytes[at] != 0xff) return false;
        while (at < bytes.size() && bytes[at] == 0xff) ++at; // fill bytes
        if (at >= bytes.size()) return true;
        const std::uint8_t marker = bytes[at++];
        if (marker == 0xd9) return true;                                   // end of image
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) continue; // no length
        if (marker == 0x00 || marker == 0xd8) return false;
        if (bytes.size() - at < 2) return false;
        const std::size_t length = big16(&bytes[at]);
        if (length < 2 || length > bytes.size() - at) return false;
        if (isFrameStart(marker) && !frame(bytes.subspan(at + 2, length - 2))) return false;
        at += length;
        if (marker != 0xda) continue;
        // Entropy-coded data runs to the next marker that is neither a stuffed zero nor a restart.
        while (at < bytes.size()) {
            if (bytes[at] == 0xff && at + 1 < bytes.size() && bytes[at + 1] != 0x00 &&
                !(bytes[at + 1] >= 0xd0 && bytes[at + 1] <= 0xd7))
                break;
            ++at;
        }
    }
    return true;
}

} // namespace

std::optional<Format> formatOf(ByteView bytes) {
    if (bytes.size() >= sizeof pngSignature && std::equal(std::begin(pngSignature), std::end(pngSignature), bytes.begin()))
        return Format::png;
    if (bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff) return Format::jpeg;
    return std::nullopt;
}

std::optional<Bytes> checkedPng(ByteView bytes) {
    if (formatOf(bytes) != Format::png) return std::nullopt;
    Bytes out(bytes.begin(), bytes.begin() + sizeof pngSignature);
    out.reserve(bytes.size());
    std::size_t at = sizeof pngSignature;
    bool first = true;
    while (at < bytes.size()) {
        // Length, type and CRC around the data.
        if (bytes.size() - at < 12) return std::nullopt;
        const std::uint32_t length = big32(&bytes[at]);
        const std::uint8_t* type = &bytes[at + 4];
        if (length > bytes.size() - at - 12) return std::nullopt;
        const bool ancillary = (type[0] & 0x20) != 0;
        if (ancillary && length > ancillaryLimit) return std::nullopt;
        if (first && (std::memcmp(type, "IHDR", 4) != 0 || length != 13)) return std::nullopt;
        first = false;
        const std::size_t whole = std::size_t{length} + 12;
        if (!isText(type)) out.insert(out.end(), bytes.begin() + at, bytes.begin() + at + whole);
        at += whole;
        if (std::memcmp(type, "IEND", 4) == 0) break;
    }
    if (first) return std::nullopt;
    return out;
}

bool jpegHolds(ByteView bytes) {
    return formatOf(bytes) == Format::jpeg && walkJpeg(bytes, [](ByteView) { return true; });
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> declaredSize(ByteView bytes) {
    const auto format = formatOf(bytes);
    if (format == Format::png) {
        // Signature, IHDR's length and type, then width and height.
        if (bytes.size() < 24 || std::memcmp(&bytes[12], "IHDR", 4) != 0) return std::nullopt;
        return std::pair{big32(&bytes[16]), big32(&bytes[20])};
    }
    if (format != Format::jpeg) return std::nullopt;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
    walkJpeg(bytes, [&size](ByteView frame) {
        // Precision, height, width.
        if (frame.size() < 5) return false;
        size = std::pair{big16(&frame[3]), big16(&frame[1])};
        return false; // the first frame is the picture's
    });
    return size;
}

std::optional<Bytes> decodable(ByteView bytes) {
    const auto format = formatOf(bytes);
    if (format == Format::png) return checkedPng(bytes);
    if (format == Format::jpeg && jpegHolds(bytes)) return Bytes(bytes.begin(), bytes.end());
    return std::nullopt;
}

} // namespace tovi::PictureStructure
