#pragma once

#include <optional>

#include "tovi/core/Bytes.h"
#include "tovi/identity/CryptoHandles.h"
#include "tovi/core/SecureRandom.h"

// The certificate each party makes and signs itself for TLS: a random 16-hex-digit common name,
// a random positive 16-byte serial, valid from 2026-01-01 to 9999-12-31, no extensions. Peers never
// evaluate it; only its key's fingerprint counts.
namespace tovi::SelfSignedCertificate {

// The DER certificate, or absent when the key is not P-256, randomness fails or signing fails.
std::optional<Bytes> make(const KeyHandle& key, const RandomSource& random = secureRandom);

// The to-be-signed part for a given point, serial and common-name bytes (exposed for tests).
Bytes toBeSigned(ByteView point, ByteView serial16, ByteView name8);

} // namespace tovi::SelfSignedCertificate
