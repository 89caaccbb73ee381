#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "tovi/core/Bytes.h"

namespace tovi::Base64 {

// Standard alphabet ("+", "/") with "=" padding and no line breaks.
std::string encode(ByteView bytes);
// The length of `length` bytes encoded, and the encoding written to `to` (which has that room).
constexpr std::size_t encodedLength(std::size_t length) { return (length + 2) / 3 * 4; }
void encodeInto(ByteView bytes, char* to);

// Strict: the length must be a multiple of four, padding exactly as the encoder writes it, and the
// unused bits of the last symbol zero ("AB==" is refused), so that re-encoding gives the input back.
std::optional<Bytes> decode(std::string_view text);
// What a text of the encoding's shape decodes to (its length over four times three, less its
// padding); nothing when its length is no multiple of four. The symbols are not looked at.
std::optional<std::size_t> decodedLength(std::string_view text);
// The same into `out`, reusing its storage; false (and `out` unspecified) when `decode` would give nothing.
bool decodeInto(std::string_view text, Bytes& out);

} // namespace tovi::Base64
