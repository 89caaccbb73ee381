#pragma once

// The Mac's pointer image for `cursorShape`: an RGBA PNG (with transparency, which the drawn
// pictures of HostPictures do not need) made with libavcodec's png encoder.

#include "tovi/core/Bytes.h"

namespace tovi::testhost::ImageEncoder {

// `rgba`: width × height × 4 bytes, rows top to bottom; empty when the codec is missing.
Bytes png(int width, int height, ByteView rgba);
// An arrow pointer, `size` pixels square, its tip at (1, 1).
Bytes arrowPng(int size);

} // namespace tovi::testhost::ImageEncoder

namespace tovi::testhost::ImageEncoder {

// A baseline JPEG of full-range 4:2:0 planes (`y` width × height, `u` and `v` a quarter each,
// even sides) made with libavcodec's mjpeg encoder; empty when the codec is missing.
Bytes jpeg420(int width, int height, ByteView y, ByteView u, ByteView v);

} // namespace tovi::testhost::ImageEncoder
