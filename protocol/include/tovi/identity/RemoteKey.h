#pragma once

#include <optional>

#include "tovi/core/Bytes.h"
#include "tovi/identity/CryptoHandles.h"

// P-256 key operations. Generation, export and import are the host side's; the device gets its key
// from the key store.
namespace tovi::RemoteKey {

inline constexpr std::size_t exportedLength = 97; // 04, X, Y, d
inline constexpr std::size_t pointLength = 65;    // 04, X, Y

// A new random P-256 key, stored nowhere.
std::optional<KeyHandle> generate();

// 04 || X || Y || d, big-endian.
std::optional<Bytes> exportPrivate(const KeyHandle& key);

// The inverse of exportPrivate. Anything but 97 bytes, a point off the curve or a point that does
// not belong to the scalar is refused.
std::optional<KeyHandle> importPrivate(ByteView bytes);

// The uncompressed public point of a private or public key; absent unless it is 65 bytes.
std::optional<Bytes> publicPoint(const KeyHandle& key);

// A P-256 public key from its 65-byte uncompressed point; absent when the point is not on the curve.
std::optional<KeyHandle> publicKey(ByteView point);

// ECDSA over SHA-256 of the message, the signature in DER.
std::optional<Bytes> sign(const KeyHandle& key, ByteView message);

// Checks a DER ECDSA signature over SHA-256 of the message.
bool verify(const KeyHandle& publicKey, ByteView message, ByteView signature);

} // namespace tovi::RemoteKey
