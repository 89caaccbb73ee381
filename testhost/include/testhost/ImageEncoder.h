#pragma once

// Still images for the side messages: JPEG window thumbnails, PNG app icons and cursor shapes,
// made with libavcodec. Empty bytes when the codec is missing or refuses the picture.

#include <cstdint>

#include "testhost/Picture.h"
#include "tovi/core/Bytes.h"

namespace tovi::testhost::ImageEncoder {

Bytes jpeg(const Picture& picture);
// `rgba`: width × height × 4 bytes, rows top to bottom.
Bytes png(int width, int height, ByteView rgba);

// A square icon of one colour with a lighter border, `size` pixels wide.
Bytes iconPng(int size, std::uint32_t rgb);
// An arrow pointer, `size` pixels square, its tip at (1, 1).
Bytes arrowPng(int size);

} // namespace tovi::testhost::ImageEncoder
