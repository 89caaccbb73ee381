/*
 * Creates, stores, loads and uses P-256 keys through OpenSSL. A stored private key is the
 * uncompressed public point followed by the 32-byte scalar; exportPrivate() writes that layout and
 * importPrivate() reads it. Both import paths go through fromData(), which builds the key and then
 * checks it mathematically. Signing and verifying use SHA-256. Failures come back as nullopt, an
 * empty handle or false.
 */
#include "tovi/identity/RemoteKey.h"

#include <array>
#include <cstring>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/param_build.h>

namespace tovi::RemoteKey {

namespace {

constexpr char curveName[] = "prime256v1";

std::optional<Bytes> encodedPoint(EVP_PKEY* key) {
    std::size_t size = 0;
    // With no buffer, OpenSSL only reports the size, so a point of another length is refused
    // before anything is allocated.
    if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, nullptr, 0, &size) != 1) {
        return std::nullopt;
    }
    if (size != pointLength) return std::nullopt;
    Bytes point(size);
    // The lead byte 0x04 marks an uncompressed point, with both coordinates present.
    if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, point.data(), point.size(), &size) != 1 ||
        size != pointLength || point[0] != 0x04) {
        return std::nullopt;
    }
    return point;
}

bool isP256(EVP_PKEY* key) {
    // The bit count alone is not enough, since other curves also have 256 bits; the group name
    // below settles it.
    if (!key || !EVP_PKEY_is_a(key, "EC") || EVP_PKEY_get_bits(key) != 256) return false;
    std::array<char, 64> group{};
    std::size_t length = 0;
    if (EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, group.data(), group.size(), &length) != 1) {
        return false;
    }
    return std::strcmp(group.data(), curveName) == 0;
}

// Builds a public key when scalar is null, otherwise a key pair. The builder keeps pointers to the
// point and scalar until OSSL_PARAM_BLD_to_param copies them, so both must stay alive up to then.
KeyHandle fromData(ByteView point, const BIGNUM* scalar) {
    OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
    if (!builder) return {};
    KeyHandle result;
    const bool built = OSSL_PARAM_BLD_push_utf8_string(builder, OSSL_PKEY_PARAM_GROUP_NAME, curveName, 0) == 1 &&
                       OSSL_PARAM_BLD_push_octet_string(builder, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()) == 1 &&
                       (!scalar || OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_PRIV_KEY, scalar) == 1);
    // Each step runs only if the one before succeeded. The free calls below accept null, so one
    // cleanup path serves every outcome.
    OSSL_PARAM* params = built ? OSSL_PARAM_BLD_to_param(builder) : nullptr;
    EVP_PKEY_CTX* context = params ? EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr) : nullptr;
    EVP_PKEY* key = nullptr;
    if (context && EVP_PKEY_fromdata_init(context) == 1 &&
        EVP_PKEY_fromdata(context, &key, scalar ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params) == 1) {
        result = adoptKey(key);
    }
    EVP_PKEY_CTX_free(context);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(builder);
    if (!result) return {};
    // The point must lie on the curve and, for a pair, belong to the scalar.
    EVP_PKEY_CTX* check = EVP_PKEY_CTX_new_from_pkey(nullptr, result.get(), nullptr);
    const bool sound = check && (scalar ? EVP_PKEY_pairwise_check(check) == 1 && EVP_PKEY_private_check(check) == 1
                                        : EVP_PKEY_public_check(check) == 1);
    EVP_PKEY_CTX_free(check);
    return sound ? result : KeyHandle();
}

} // namespace

std::optional<KeyHandle> generate() {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", curveName);
    if (!key) return std::nullopt;
    return adoptKey(key);
}

std::optional<Bytes> exportPrivate(const KeyHandle& key) {
    if (!isP256(key.get())) return std::nullopt;
    auto point = encodedPoint(key.get());
    if (!point) return std::nullopt;
    BIGNUM* scalar = nullptr;
    // OpenSSL allocates the scalar here because the pointer starts as null; this function must
    // free it.
    if (EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_PRIV_KEY, &scalar) != 1) return std::nullopt;
    Bytes out = std::move(*point);
    out.resize(exportedLength);
    // Pads on the left to exactly 32 bytes. A scalar with leading zero bytes would otherwise come
    // out shorter and break the fixed layout.
    const int written = BN_bn2binpad(scalar, out.data() + pointLength, 32);
    BN_clear_free(scalar);
    if (written != 32) {
        // By now the buffer may hold key material, so it is wiped before it is freed.
        OPENSSL_cleanse(out.data(), out.size());
        return std::nullopt;
    }
    return out;
}

std::optional<KeyHandle> importPrivate(ByteView bytes) {
    if (bytes.size() != exportedLength || bytes[0] != 0x04) return std::nullopt;
    // Uses OpenSSL's secure heap if one has been set up, and is cleared on every path after use.
    BIGNUM* scalar = BN_secure_new();
    if (!scalar || !BN_bin2bn(bytes.data() + pointLength, 32, scalar)) {
        BN_clear_free(scalar);
        return std::nullopt;
    }
    KeyHandle key = fromData(bytes.first(pointLength), scalar);
    BN_clear_free(scalar);
    if (!key) return std::nullopt;
    return key;
}

std::optional<Bytes> publicPoint(const KeyHandle& key) {
    if (!key) return std::nullopt;
    // Checks the point's length and lead byte but not the curve, so callers that need P-256 must
    // check that separately.
    return encodedPoint(key.get());
}

std::optional<KeyHandle> publicKey(ByteView point) {
    if (point.size() != pointLength || point[0] != 0x04) return std::nullopt;
    KeyHandle key = fromData(point, nullptr);
    if (!key) return std::nullopt;
    return key;
}

std::optional<Bytes> sign(const KeyHandle& key, ByteView message) {
    if (!key) return std::nullopt;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    std::optional<Bytes> result;
    std::size_t size = 0;
    if (context && EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
        EVP_DigestSign(context, nullptr, &size, message.data(), message.size()) == 1) {
        Bytes signature(size);
        if (EVP_DigestSign(context, signature.data(), &size, message.data(), message.size()) == 1) {
            signature.resize(size);
            result = std::move(signature);
        }
    }
    EVP_MD_CTX_free(context);
    return result;
}

bool verify(const KeyHandle& publicKey, ByteView message, ByteView signature) {
    if (!publicKey) return false;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // A malformed signature and a wrong one both end as false, because only a result of 1 counts
    // as valid.
    const bool valid = context &&
                       EVP_DigestVerifyInit(context, nullptr, EVP_sha256(), nullptr, publicKey.get()) == 1 &&
                       EVP_DigestVerify(context, signature.data(), signature.size(), message.data(), message.size()) == 1;
    EVP_MD_CTX_free(context);
    return valid;
}

} // namespace tovi::RemoteKey
