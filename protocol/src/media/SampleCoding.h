/*
 * Decodes 16-bit sample bytes into the floats that both audio players schedule.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tovi/core/Bytes.h"

namespace tovi::detail {

// Signed 16-bit little-endian samples as floats, value ÷ 32768 (so −32768 becomes −1.0).
inline std::vector<float> floatsFromLittleEndian16(ByteView bytes) {
    // An odd last byte is ignored.
    std::vector<float> out(bytes.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        // The low byte comes first: 00 40 gives 0x4000, which is 16384 and becomes 0.5.
        const auto raw = static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[2 * i]) |
                                                   static_cast<std::uint16_t>(bytes[2 * i + 1]) << 8);
        out[i] = static_cast<float>(raw) * (1.0f / 32768.0f);
    }
    return out;
}

} // namespace tovi::detail
