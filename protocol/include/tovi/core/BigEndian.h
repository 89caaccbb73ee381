#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "tovi/core/Bytes.h"

namespace tovi {

// Reads an unsigned big-endian integer of sizeof(T) bytes at `offset` of `bytes`.
// The caller guarantees offset + sizeof(T) <= bytes.size().
template <typename T>
    requires std::is_unsigned_v<T>
constexpr T readBigEndian(ByteView bytes, std::size_t offset) {
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        value = static_cast<T>((value << 8) | bytes[offset + i]);
    }
    return value;
}

template <typename T>
    requires std::is_unsigned_v<T>
void appendBigEndian(Bytes& out, T value) {
    for (std::size_t i = sizeof(T); i-- > 0;) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

template <typename T>
    requires std::is_unsigned_v<T>
constexpr void writeBigEndian(std::uint8_t* at, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * (sizeof(T) - 1 - i)));
    }
}

} // namespace tovi
