/*
 * Derives pairing keys and the proofs each side makes with them. A key comes from codeKey or
 * qrKey; deviceProof and macProof then run a label and both fingerprints through HMAC-SHA256. The
 * two proofs have their own label constants and opposite fingerprint orders, so callers must keep
 * the argument order of the side they check. Checking a proof means computing it again and
 * comparing.
 */
#include "tovi/pairing/PairingProof.h"

#include <climits>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "tovi/pairing/PairingLabels.h"

namespace tovi::PairingProof {

namespace {

Bytes hmac(ByteView key, ByteView message) {
    // An empty view may hold a null pointer, so an empty key is passed as the address of a real
    // byte with length 0.
    static const unsigned char none = 0;
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.empty() ? &none : key.data(), static_cast<int>(key.size()), message.data(), message.size(),
         out.data(), &length);
    out.resize(length);
    return out;
}

Bytes message(std::string_view label, ByteView first, ByteView second) {
    Bytes out(label.begin(), label.end());
    out.push_back(0);
    out.insert(out.end(), first.begin(), first.end());
    out.insert(out.end(), second.begin(), second.end());
    return out;
}

bool sameInConstantTime(ByteView proof, const Bytes& expected) {
    // Both sizes are checked first because CRYPTO_memcmp reads exactly proofLength bytes from each
    // side.
    return proof.size() == proofLength && expected.size() == proofLength &&
           CRYPTO_memcmp(proof.data(), expected.data(), proofLength) == 0;
}

} // namespace

std::optional<Bytes> codeKey(std::string_view code, ByteView macFingerprint) {
    // Takes only the twelve bare digits; spaces and dashes must be gone already, and the check
    // digit is not tested here.
    if (code.size() != 12) return std::nullopt;
    for (const char c : code) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    // The Mac's fingerprint is part of the salt, so the same code gives a different key for
    // another Mac.
    Bytes salt(PairingLabels::codeSaltPrefix.begin(), PairingLabels::codeSaltPrefix.end());
    salt.insert(salt.end(), macFingerprint.begin(), macFingerprint.end());
    if (salt.size() > INT_MAX) return std::nullopt;
    Bytes key(32);
    if (PKCS5_PBKDF2_HMAC(code.data(), static_cast<int>(code.size()), salt.data(), static_cast<int>(salt.size()),
                          static_cast<int>(rounds), EVP_sha256(), static_cast<int>(key.size()), key.data()) != 1) {
        return std::nullopt;
    }
    return key;
}

Bytes qrKey(ByteView secret) { return Bytes(secret.begin(), secret.end()); }

Bytes deviceProof(ByteView key, ByteView deviceFingerprint, ByteView macFingerprint) {
    return hmac(key, message(PairingLabels::deviceProof, deviceFingerprint, macFingerprint));
}

Bytes macProof(ByteView key, ByteView macFingerprint, ByteView deviceFingerprint) {
    return hmac(key, message(PairingLabels::macProof, macFingerprint, deviceFingerprint));
}

bool isValidDeviceProof(ByteView proof, ByteView key, ByteView deviceFingerprint, ByteView macFingerprint) {
    return sameInConstantTime(proof, deviceProof(key, deviceFingerprint, macFingerprint));
}

bool isValidMacProof(ByteView proof, ByteView key, ByteView macFingerprint, ByteView deviceFingerprint) {
    return sameInConstantTime(proof, macProof(key, macFingerprint, deviceFingerprint));
}

} // namespace tovi::PairingProof
