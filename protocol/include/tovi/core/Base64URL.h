#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tovi/core/Bytes.h"

// URL-safe Base64 without padding: the text form of fingerprints, proofs, secrets and keys in
// links, TXT records and pairing messages.
namespace tovi::Base64URL {

// "-" and "_" for "+" and "/", no "=". 32 bytes give 43 characters.
std::string encode(ByteView bytes);

// Strict: only letters, digits, "-" and "_"; a length of 1 modulo 4 is refused; and re-encoding the
// result must give the input back, so every byte string has exactly one accepted text.
std::optional<Bytes> decode(std::string_view text);

} // namespace tovi::Base64URL
