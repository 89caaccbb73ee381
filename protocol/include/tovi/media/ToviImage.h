#pragma once

#include <cstddef>
#include <cstdint>

#include "tovi/core/Bytes.h"

namespace tovi {

// A decoded picture in memory: 32-bit pixels in B, G, R, A byte order, rows top first, no padding
// between rows (stride = width × 4). Alpha is ignored where pictures are drawn opaque.
struct ToviImage {
    int width = 0;
    int height = 0;
    Bytes pixels;

    bool valid() const {
        return width > 0 && height > 0 && pixels.size() == static_cast<std::size_t>(width) * height * 4;
    }
    bool operator==(const ToviImage&) const = default;

    // A picture of one colour; for tests and placeholders.
    static ToviImage filled(int width, int height, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
        ToviImage image{width, height, Bytes(static_cast<std::size_t>(width) * height * 4)};
        for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
            image.pixels[i] = b;
            image.pixels[i + 1] = g;
            image.pixels[i + 2] = r;
            image.pixels[i + 3] = 255;
        }
        return image;
    }
};

} // namespace tovi
