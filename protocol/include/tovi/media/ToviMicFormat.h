#pragma once

#include <cstddef>
#include <cstdint>

#include "tovi/core/Bytes.h"

namespace tovi {

// The sample format of the device microphone lent to the Mac (`toviMicPCM` payloads): signed
// 16-bit little-endian mono at 48 kHz, in time order, no header.
namespace ToviMicFormat {

inline constexpr int sampleRate = 48000;
inline constexpr int channels = 1;
inline constexpr int bytesPerSample = 2;
inline constexpr std::size_t maxPacketBytes = 32768;

// True when `payload` is a whole number of samples and at most `maxPacketBytes` long.
constexpr bool validPacket(ByteView payload) {
    return payload.size() % bytesPerSample == 0 && payload.size() <= maxPacketBytes;
}

// The one-byte `toviMicState` request of the client: 1 = take this device's microphone, 0 = stop.
inline Bytes request(bool take) { return Bytes{static_cast<std::uint8_t>(take ? 1 : 0)}; }

} // namespace ToviMicFormat
} // namespace tovi
