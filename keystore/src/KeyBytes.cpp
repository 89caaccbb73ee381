/*
 * Makes P-256 keys with OpenSSL and converts them to and from the fixed byte form that gets
 * stored. exportKey and importKey share one layout: the uncompressed point fills offsets 0 to 64
 * and the private scalar offsets 65 to 96. Both reject what does not fit instead of repairing it,
 * and importKey also has OpenSSL check that the two halves belong together. The exported bytes
 * hold the private key, so whoever receives them passes them to wipe after use.
 */
#include "KeyBytes.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <memory>

namespace tovi::keystore {
namespace {

constexpr std::size_t coordinateSize = 32;
constexpr std::size_t pointSize = 1 + 2 * coordinateSize;
constexpr char groupName[] = "prime256v1";

struct BignumFree {
    // Clears the number before freeing it, because it holds the private scalar.
    void operator()(BIGNUM* n) const { BN_clear_free(n); }
};
struct ContextFree {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct BuilderFree {
    void operator()(OSSL_PARAM_BLD* b) const { OSSL_PARAM_BLD_free(b); }
};
struct ParamsFree {
    void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};

bool isP256(const EVP_PKEY* key) {
    char name[32] = {};
    std::size_t length = 0;
    // The type is tested first, as only an elliptic curve key has a group to compare. A group name
    // too long for the buffer makes the query fail, which also counts as not P-256.
    return EVP_PKEY_is_a(key, "EC") &&
           EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, name, sizeof name, &length) == 1 &&
           std::string_view(name, length) == groupName;
}

}  // namespace

EVP_PKEY* generateKey() {
    // The caller owns the key and frees it with EVP_PKEY_free.
    return EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", groupName);
}

std::optional<std::vector<std::uint8_t>> exportKey(const EVP_PKEY* key) {
    if (key == nullptr || !isP256(key)) return std::nullopt;
    std::vector<std::uint8_t> bytes(keyBytesSize);
    std::size_t pointLength = 0;
    // Keys made here or by importKey keep their point uncompressed; a compressed one fails the size check.
    if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, bytes.data(), pointSize, &pointLength) != 1 ||
        pointLength != pointSize || bytes[0] != 0x04) {
        wipe(bytes);
        return std::nullopt;
    }
    BIGNUM* raw = nullptr;
    if (EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_PRIV_KEY, &raw) != 1) {
        wipe(bytes);
        return std::nullopt;
    }
    std::unique_ptr<BIGNUM, BignumFree> scalar(raw);
    // Pads with zeros on the left, so a scalar of 5 becomes 31 zero bytes and then 05. Without the
    // padding a small scalar would shift the layout.
    if (BN_bn2binpad(scalar.get(), bytes.data() + pointSize, coordinateSize) != static_cast<int>(coordinateSize)) {
        wipe(bytes);
        return std::nullopt;
    }
    return bytes;
}

EVP_PKEY* importKey(std::span<const std::uint8_t> bytes) {
    // The size test comes first, so bytes[0] is read only when it exists.
    if (bytes.size() != keyBytesSize || bytes[0] != 0x04) return nullptr;
    std::unique_ptr<BIGNUM, BignumFree> scalar(
        BN_bin2bn(bytes.data() + pointSize, static_cast<int>(coordinateSize), nullptr));
    std::unique_ptr<OSSL_PARAM_BLD, BuilderFree> builder(OSSL_PARAM_BLD_new());
    if (!scalar || !builder ||
        OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, groupName, 0) != 1 ||
        OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, bytes.data(), pointSize) != 1 ||
        OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_PRIV_KEY, scalar.get()) != 1) {
        return nullptr;
    }
    // The builder only refers to the pushed point and scalar until this call copies them into the
    // parameter array, so both have to live this long.
    std::unique_ptr<OSSL_PARAM, ParamsFree> params(OSSL_PARAM_BLD_to_param(builder.get()));
    std::unique_ptr<EVP_PKEY_CTX, ContextFree> context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY* key = nullptr;
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
        EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_KEYPAIR, params.get()) != 1) {
        return nullptr;
    }
    // The full check: the point lies on the curve, 0 < D < n, and D·G is the stored point.
    std::unique_ptr<EVP_PKEY_CTX, ContextFree> checker(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    if (!checker || EVP_PKEY_check(checker.get()) != 1) {
        // The key is a plain pointer until it passes the check, so this path frees it by hand.
        EVP_PKEY_free(key);
        return nullptr;
    }
    return key;
}

void wipe(std::vector<std::uint8_t>& bytes) {
    // Cleansing must precede clear, which only resets the size and leaves the old contents in
    // memory. OPENSSL_cleanse is used because a plain memset before a free may be optimized away.
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
    bytes.clear();
    bytes.shrink_to_fit();
}

}  // namespace tovi::keystore
