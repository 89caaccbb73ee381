/*
 * Packs a cursor's hotspot, size and PNG image into one blob and reads it back: four big-endian
 * 32-bit floats, x, y, width and height in that order, then the image bytes.
 */
#include "tovi/session/CursorShapeBlob.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "tovi/core/BigEndian.h"

namespace tovi::CursorShapeBlob {
namespace {

// Nearest 32-bit float; beyond the float range the value becomes an infinity of its sign.
float narrow(double value) {
    // Converting a double outside the float range is undefined, so that case is handled first; NaN
    // fails the comparison and is converted as it is.
    if (std::abs(value) > static_cast<double>(std::numeric_limits<float>::max()))
        return std::copysign(std::numeric_limits<float>::infinity(), static_cast<float>(std::signbit(value) ? -1 : 1));
    return static_cast<float>(value);
}

void appendFloat(Bytes& out, double value) {
    appendBigEndian(out, std::bit_cast<std::uint32_t>(narrow(value)));
}

double floatAt(ByteView bytes, std::size_t offset) {
    return static_cast<double>(std::bit_cast<float>(readBigEndian<std::uint32_t>(bytes, offset)));
}

} // namespace

Bytes encode(double hotspotX, double hotspotY, double width, double height, ByteView png) {
    Bytes out;
    out.reserve(headerLength + png.size());
    appendFloat(out, hotspotX);
    appendFloat(out, hotspotY);
    appendFloat(out, width);
    appendFloat(out, height);
    out.insert(out.end(), png.begin(), png.end());
    return out;
}

std::optional<CursorShape> decode(ByteView bytes) {
    // At least one image byte must follow the header, so a blob encoded with an empty png does not
    // decode.
    if (bytes.size() <= headerLength) return std::nullopt;
    return CursorShape{floatAt(bytes, 0), floatAt(bytes, 4), floatAt(bytes, 8), floatAt(bytes, 12),
                       Bytes(bytes.begin() + headerLength, bytes.end())};
}

} // namespace tovi::CursorShapeBlob
