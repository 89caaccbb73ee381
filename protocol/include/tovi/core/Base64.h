#pragma once

#include <optional>
#include <string>

#include "tovi/core/Bytes.h"

namespace tovi::Base64 {

// Standard alphabet ("+", "/") with "=" padding and no line breaks.
std::string encode(ByteView bytes);

// Strict: the length must be a multiple of four, padding exactly as the encoder writes it, and the
// unused bits of the last symbol zero ("AB==" is refused), so that re-encoding gives the input back.
std::optional<Bytes> decode(std::string_view text);

} // namespace tovi::Base64
