/*
 * Computes a key's identity as the SHA-256 of its DER SubjectPublicKeyInfo. The overloads for keys
 * and certificates narrow down to the raw point, so the same key gives the same fingerprint
 * whichever form it arrives in.
 */
#include "tovi/identity/SPKI.h"

#include <array>
#include <cstring>

#include <openssl/core_names.h>
#include <openssl/sha.h>

#include "tovi/identity/DER.h"
#include "tovi/identity/RemoteKey.h"

namespace tovi::SPKI {

Bytes der(ByteView point) {
    // The curve is fixed here, so the point passed in must be on P-256; this function does not
    // check it.
    const Bytes algorithm = DER::sequence({DER::objectIdentifier(DER::ecPublicKey), DER::objectIdentifier(DER::prime256v1)});
    return DER::sequence({algorithm, DER::bitString(point)});
}

Bytes fingerprint(ByteView point) {
    const Bytes info = der(point);
    Bytes digest(SHA256_DIGEST_LENGTH);
    SHA256(info.data(), info.size(), digest.data());
    return digest;
}

std::optional<Bytes> fingerprint(EVP_PKEY* key) {
    // A certificate whose key cannot be decoded reaches this as a null key and yields nullopt.
    if (!key || !EVP_PKEY_is_a(key, "EC") || EVP_PKEY_get_bits(key) != 256) return std::nullopt;
    std::array<char, 64> group{};
    std::size_t length = 0;
    if (EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, group.data(), group.size(), &length) != 1 ||
        std::strcmp(group.data(), "prime256v1") != 0) {
        return std::nullopt;
    }
    std::size_t size = 0;
    Bytes point(RemoteKey::pointLength);
    // The buffer has the exact expected size, so a longer encoding makes the call fail.
    if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, point.data(), point.size(), &size) != 1 ||
        size != RemoteKey::pointLength || point[0] != 0x04) {
        return std::nullopt;
    }
    return fingerprint(ByteView(point));
}

std::optional<Bytes> fingerprint(const KeyHandle& key) { return fingerprint(key.get()); }

std::optional<Bytes> fingerprint(const X509* certificate) {
    if (!certificate) return std::nullopt;
    return fingerprint(X509_get0_pubkey(certificate));
}

} // namespace tovi::SPKI
