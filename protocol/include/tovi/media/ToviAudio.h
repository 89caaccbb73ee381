#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "tovi/core/Bytes.h"

namespace tovi {

// One captured buffer of sound as the host's capture hands it over: its format and its planes.
// Interleaved sound has one plane; non-interleaved sound one plane per channel.
struct ToviAudioSampleBuffer {
    enum class SampleType { signedInteger, floatingPoint };

    bool linearPCM = true;
    double sampleRate = 0;
    SampleType sampleType = SampleType::floatingPoint;
    int bitsPerSample = 32;
    int channels = 2;
    bool interleaved = false;
    std::size_t frames = 0;
    std::vector<ByteView> planes;
};

// The Mac's sound on the session (`toviAudioState`, `toviAudioPCM`): 48 kHz stereo, interleaved
// signed 16-bit little-endian frames, left then right, 1 to `maxFrames` frames a packet.
namespace ToviAudio {

inline constexpr double rate = 48000;
inline constexpr std::size_t maxFrames = 8192;
inline constexpr std::size_t bytesPerFrame = 4;

// One float amplitude as a sample: not finite → 0, clamped to [−1, 1], × 32767 toward zero.
std::int16_t sample(float amplitude);

// True when `payload` is a whole packet: a multiple of 4 bytes, 4 to 32768 bytes.
constexpr bool validPacket(ByteView payload) {
    return payload.size() % bytesPerFrame == 0 && payload.size() >= bytesPerFrame &&
           payload.size() <= maxFrames * bytesPerFrame;
}

// Host side: the packet for one captured buffer of 32-bit float stereo at 48 kHz; nothing when
// the buffer is in any other form or holds no or too many frames.
std::optional<Bytes> packet(const ToviAudioSampleBuffer& buffer);

// Host to client: the host is sending its sound exactly when the payload is the one byte 1.
constexpr bool hostSending(ByteView statePayload) { return statePayload.size() == 1 && statePayload[0] == 1; }

// Client to host: 1 = send the Mac's sound here, 0 = stop.
inline Bytes request(bool listen) { return Bytes{static_cast<std::uint8_t>(listen ? 1 : 0)}; }

} // namespace ToviAudio
} // namespace tovi
