#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tovi/core/Bytes.h"
#include "tovi/core/SecureRandom.h"

// The tag a Mac advertises in its Bonjour TXT record under "r", by which a paired device knows it
// without the Mac naming itself: a 6-byte nonce and the first 6 bytes of an HMAC over it.
namespace tovi::RecognitionTag {

inline constexpr std::string_view txtKey = "r";
inline constexpr std::size_t nonceLength = 6;

// Host side. A nonce of any length but 6 (or none) is replaced by fresh random bytes.
std::optional<std::string> make(ByteView recognitionKey, std::optional<ByteView> nonce = std::nullopt,
                                const RandomSource& random = secureRandom);

// Whether the 16-character tag was made with this key; compares without an early exit.
bool matches(std::string_view tag, ByteView recognitionKey);

} // namespace tovi::RecognitionTag
