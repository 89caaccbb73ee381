/*
 * Turns a captured buffer of 32-bit float stereo into a packet of interleaved 16-bit little-endian
 * samples. packet refuses other formats and short planes before it reads anything, and sample
 * clamps and scales each value.
 */
#include "tovi/media/ToviAudio.h"

#include <cmath>
#include <cstring>

namespace tovi::ToviAudio {

std::int16_t sample(float amplitude) {
    // Converting NaN to an integer is undefined, so non-finite input becomes silence.
    if (!std::isfinite(amplitude)) return 0;
    if (amplitude >= 1.0f) return 32767;
    // The cast cuts toward zero: 0.5 gives 16383, and -1.0 or less gives -32767.
    return static_cast<std::int16_t>(std::max(amplitude, -1.0f) * 32767.0f);
}

std::optional<Bytes> packet(const ToviAudioSampleBuffer& buffer) {
    using Type = ToviAudioSampleBuffer::SampleType;
    if (!buffer.linearPCM || buffer.sampleRate != rate || buffer.sampleType != Type::floatingPoint ||
        buffer.bitsPerSample != 32 || buffer.channels != 2)
        return std::nullopt;
    const std::size_t n = buffer.frames;
    if (n < 1 || n > maxFrames) return std::nullopt;
    const std::size_t planes = buffer.interleaved ? 1 : 2;
    // Interleaved frames hold two 4-byte floats in one plane; otherwise each plane holds one float
    // per frame.
    const std::size_t planeBytes = buffer.interleaved ? n * 8 : n * 4;
    if (buffer.planes.size() != planes) return std::nullopt;
    for (const auto& plane : buffer.planes) {
        if (plane.data() == nullptr || plane.size() < planeBytes) return std::nullopt;
    }
    auto amplitude = [&](std::size_t frame, std::size_t channel) {
        float value;
        const std::uint8_t* at = buffer.interleaved ? buffer.planes[0].data() + (frame * 2 + channel) * 4
                                                    : buffer.planes[channel].data() + frame * 4;
        // Copied because the plane bytes need not be aligned for a float.
        std::memcpy(&value, at, sizeof value); // the platform's own byte order
        return value;
    };
    Bytes out(n * bytesPerFrame);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t c = 0; c < 2; ++c) {
            // Unsigned so the bytes split cleanly: -32767 becomes 0x8001, stored as 01 80.
            const auto value = static_cast<std::uint16_t>(sample(amplitude(i, c)));
            out[i * 4 + c * 2] = static_cast<std::uint8_t>(value & 0xFF);
            out[i * 4 + c * 2 + 1] = static_cast<std::uint8_t>(value >> 8);
        }
    }
    return out;
}

} // namespace tovi::ToviAudio
