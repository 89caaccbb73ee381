#pragma once

// A still picture with the shape of the real thing (VPS, SPS, PPS and an IDR slice, NAL headers
// as an encoder writes them) for the rules that only read its structure; it does not decode.
#include "MirrorFrames.h"

namespace tovi::testing {

inline MirrorStill stillSample(std::uint8_t seed = 0) {
    MirrorStill still;
    still.sets.sets = {Bytes{0x40, 0x01, 0x0C, 0x01, 0xFF, 0xFF}, Bytes{0x42, 0x01, 0x01, 0x01, seed, 0x60},
                       Bytes{0x44, 0x01, 0xC1, 0x72, 0xB4}};
    const Bytes slice{0x26, 0x01, 0xAF, 0x1D, seed, 0x42, 0x17};
    still.picture = {0, 0, 0, static_cast<std::uint8_t>(slice.size())};
    still.picture.insert(still.picture.end(), slice.begin(), slice.end());
    return still;
}

} // namespace tovi::testing
