#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "tovi/core/Bytes.h"

// Keys derived from the pairing secret and the HMAC proofs by which device and Mac show each other
// that they hold it, bound to both fingerprints in opposite orders.
namespace tovi::PairingProof {

inline constexpr std::uint32_t rounds = 600'000;
inline constexpr std::size_t proofLength = 32;

// PBKDF2-HMAC-SHA256 of the 12 ASCII digits (nothing is cleaned here), salted with the code-key
// prefix and the Mac's fingerprint. Costly: hundreds of milliseconds.
std::optional<Bytes> codeKey(std::string_view code, ByteView macFingerprint);
// The link's secret is the key as it is.
Bytes qrKey(ByteView secret);

Bytes deviceProof(ByteView key, ByteView deviceFingerprint, ByteView macFingerprint);
Bytes macProof(ByteView key, ByteView macFingerprint, ByteView deviceFingerprint); // host side

// Constant-time comparisons; a proof of any length but 32 is invalid.
bool isValidDeviceProof(ByteView proof, ByteView key, ByteView deviceFingerprint, ByteView macFingerprint); // host side
bool isValidMacProof(ByteView proof, ByteView key, ByteView macFingerprint, ByteView deviceFingerprint);

} // namespace tovi::PairingProof
