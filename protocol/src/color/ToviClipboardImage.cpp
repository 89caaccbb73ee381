/*
 * Packs an image for the clipboard as one format byte followed by the image bytes, and unpacks it
 * again. encode and decode run the same size and signature checks, so a payload from encode is
 * accepted by decode under the same limit.
 */
#include "tovi/color/ToviClipboardImage.h"

namespace tovi::ToviClipboardImage {

std::string_view utTypeIdentifier(Format format) {
    return format == Format::png ? "public.png" : "public.jpeg";
}

std::optional<Format> format(std::uint8_t raw) {
    if (raw == static_cast<std::uint8_t>(Format::png)) return Format::png;
    if (raw == static_cast<std::uint8_t>(Format::jpeg)) return Format::jpeg;
    return std::nullopt;
}

Bytes subscribePayload() { return {subscribeByte}; }
Bytes unsubscribePayload() { return {unsubscribeByte}; }

// Only the leading bytes are compared; the rest of the image is not parsed.
bool isValidImageBytes(ByteView data, Format format) {
    switch (format) {
    case Format::png:
        return data.size() >= 8 && data[0] == 0x89 && data[1] == 0x50 && data[2] == 0x4E && data[3] == 0x47;
    case Format::jpeg:
        return data.size() >= 4 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
    }
    return false;
}

std::optional<Bytes> encode(Format format, ByteView data, std::size_t maxBytes) {
    if (data.size() > maxBytes || !isValidImageBytes(data, format)) return std::nullopt;
    Bytes payload;
    payload.reserve(data.size() + 1);
    payload.push_back(static_cast<std::uint8_t>(format));
    payload.insert(payload.end(), data.begin(), data.end());
    return payload;
}

std::optional<Image> decode(ByteView payload, std::size_t maxBytes) {
    // Five bytes are the format byte plus the shortest accepted image, a JPEG of four. This test
    // also keeps size() - 1 from wrapping on an empty payload.
    if (payload.size() < 5 || payload.size() - 1 > maxBytes) return std::nullopt;
    const auto kind = format(payload[0]);
    if (!kind) return std::nullopt;
    const auto image = payload.subspan(1);
    if (!isValidImageBytes(image, *kind)) return std::nullopt;
    return Image{*kind, Bytes(image.begin(), image.end())};
}

} // namespace tovi::ToviClipboardImage
