#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "tovi/core/Bytes.h"

// Images on the clipboard, both directions: a payload is either a one-byte subscription control
// or a format byte followed by the whole image file. Only the file's signature is checked; this
// side neither scales nor re-encodes pictures.
namespace tovi::ToviClipboardImage {

enum class Format : std::uint8_t { png = 1, jpeg = 2 };

std::string_view utTypeIdentifier(Format format);
// The format of a raw byte; nothing for a byte other than 1 or 2.
std::optional<Format> format(std::uint8_t raw);

// The largest image file the device sends, and the largest it accepts from the Mac.
inline constexpr std::size_t maxClientBytes = 921'600;
inline constexpr std::size_t maxHostBytes = 3'500'000;

// Device to Mac: start or stop sending clipboard images.
inline constexpr std::uint8_t subscribeByte = 0x01;
inline constexpr std::uint8_t unsubscribeByte = 0x00;
Bytes subscribePayload();
Bytes unsubscribePayload();

struct Image {
    Format format;
    Bytes data;
    bool operator==(const Image&) const = default;
};

// PNG: at least 8 bytes starting 89 50 4E 47; JPEG: at least 4 bytes starting FF D8 FF.
bool isValidImageBytes(ByteView data, Format format);

// The payload for an image of at most `maxBytes` whose signature matches `format`, or nothing.
std::optional<Bytes> encode(Format format, ByteView data, std::size_t maxBytes);

// The image of a payload whose image part is at most `maxBytes`, or nothing (controls included).
std::optional<Image> decode(ByteView payload, std::size_t maxBytes);

} // namespace tovi::ToviClipboardImage
