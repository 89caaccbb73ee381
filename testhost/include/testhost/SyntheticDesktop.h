#pragma once

// The picture the host streams in place of a captured screen: a tinted gradient, a square that
// bounces across it and a clock with tenths of a second, so that every frame differs from the last.

#include <cstdint>
#include <utility>

#include "testhost/Picture.h"

namespace tovi::testhost {

class SyntheticDesktop {
public:
    // Draws frame `frameNumber` at `wallClock` (seconds since 1970) in `width` × `height` (even,
    // at least 16 × 16). `tint` tells sources apart (0 for the desktop, a window id for a window).
    const Picture& render(int width, int height, double wallClock, std::uint64_t frameNumber, std::uint32_t tint);

    // Where the square's top-left corner is in frame `frameNumber` of a `width` × `height` picture.
    static std::pair<int, int> squareAt(int width, int height, std::uint64_t frameNumber);
    static int squareSize(int width, int height);

private:
    void paintBackground(std::uint32_t tint);

    Picture picture_;
    Picture background_;
    std::uint32_t backgroundTint_ = 0xFFFFFFFF;
};

} // namespace tovi::testhost
