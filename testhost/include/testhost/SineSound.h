#pragma once

// The stand-in Mac's sound: a continuous 440 Hz sine at half amplitude on both channels, cut into
// Mac audio packets by the library's host-side packet builder.

#include <cstddef>

#include "tovi/core/Bytes.h"

namespace tovi::testhost {

class SineSound {
public:
    static constexpr double frequency = 440;
    static constexpr std::size_t framesPerPacket = 960; // 20 ms at 48 kHz

    // The next `frames` frames (1 to ToviAudio::maxFrames) as one packet, continuing the wave.
    Bytes next(std::size_t frames = framesPerPacket);

private:
    std::size_t position_ = 0; // frames made so far
};

} // namespace tovi::testhost
