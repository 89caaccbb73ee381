/*
 * Makes a continuous sine tone at half amplitude, one packet per call; position_ counts the frames
 * already made, so each packet carries on the wave where the last one stopped.
 */
#include "testhost/SineSound.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "tovi/media/ToviAudio.h"

namespace tovi::testhost {

Bytes SineSound::next(std::size_t frames) {
    std::vector<float> wave(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(position_ + i) / ToviAudio::rate;
        wave[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * frequency * t));
    }
    position_ += frames;
    // A view, not a copy: `wave` has to stay alive until packet() returns.
    const ByteView plane(reinterpret_cast<const std::uint8_t*>(wave.data()), wave.size() * sizeof(float));
    ToviAudioSampleBuffer buffer;
    buffer.sampleRate = ToviAudio::rate;
    buffer.frames = frames;
    buffer.planes = {plane, plane}; // the same wave left and right
    return ToviAudio::packet(buffer).value_or(Bytes{});
}

} // namespace tovi::testhost
