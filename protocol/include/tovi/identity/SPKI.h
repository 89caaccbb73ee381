#pragma once

#include <optional>

#include "tovi/core/Bytes.h"
#include "tovi/identity/CryptoHandles.h"

// SubjectPublicKeyInfo of a P-256 key and the fingerprint that peers pin: SHA-256 of those 91 bytes.
namespace tovi::SPKI {

inline constexpr std::size_t derLength = 91;
inline constexpr std::size_t fingerprintLength = 32;

// No check of the point.
Bytes der(ByteView point);
Bytes fingerprint(ByteView point);

// Absent unless the key is a P-256 key with a 65-byte uncompressed point.
std::optional<Bytes> fingerprint(const KeyHandle& key);
std::optional<Bytes> fingerprint(EVP_PKEY* key);
// The certificate's public key, then the same as for a key.
std::optional<Bytes> fingerprint(const X509* certificate);

} // namespace tovi::SPKI
