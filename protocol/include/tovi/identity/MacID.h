#pragma once

#include <string>
#include <string_view>

#include "tovi/core/Bytes.h"

// The 16-character identifier of a Mac: the first 80 bits of its fingerprint in the upper-case
// Crockford alphabet (no I, L, O, U).
namespace tovi::MacID {

inline constexpr std::string_view alphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
inline constexpr std::size_t length = 16;

// Empty when fewer than 10 bytes are given; bytes after the tenth are ignored.
std::string make(ByteView fingerprint);

bool isWellFormed(std::string_view text);

} // namespace tovi::MacID
