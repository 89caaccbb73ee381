#pragma once

// The Mac pointer image (kind cursorShape): hotspot x, hotspot y, width and height as big-endian
// 32-bit floats, then the PNG bytes.
//
// The four numbers are returned exactly as the host sent them, widened to 64 bits: they may be
// NaN, infinite, negative or huge. Callers must check them before drawing with them or sizing
// anything by them, and must decode the PNG under their own size limits.
#include <optional>

#include "tovi/core/Bytes.h"

namespace tovi {

struct CursorShape {
    double hotspotX = 0; // the image point that sits on the pointer position
    double hotspotY = 0;
    double width = 0; // the size the cursor is drawn at
    double height = 0;
    Bytes png;
    bool operator==(const CursorShape&) const = default;
};

namespace CursorShapeBlob {

inline constexpr std::size_t headerLength = 16;

// The values are narrowed to the nearest 32-bit floats.
Bytes encode(double hotspotX, double hotspotY, double width, double height, ByteView png);

// Nothing unless at least one image byte follows the 16 header bytes.
std::optional<CursorShape> decode(ByteView bytes);

} // namespace CursorShapeBlob
} // namespace tovi
