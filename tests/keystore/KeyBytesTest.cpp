// The stored form of the device key: 0x04 ‖ X ‖ Y ‖ D on P-256, and what is refused as a key.
#include "KeyBytes.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>

using namespace tovi::keystore;

namespace {

std::vector<std::uint8_t> fromHex(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    // Two digits make one byte. A leftover single digit is ignored, and stoi throws on text that
    // is not hex.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// D = 1, so the public point is the generator G.
const std::string gx = "6b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296";
const std::string gy = "4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5";
// 62 zeros and "01" are 64 digits, a 32-byte big-endian 1. With the prefix byte and two 32-byte
// coordinates a key has 1 + 3 × 32 = 97 bytes.
const std::string one = std::string(62, '0') + "01";
// The group order n.
const std::string order = "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551";

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

}  // namespace

TEST(KeyBytes, FixedKeyRoundTripsExactly) {
    const auto bytes = fromHex("04" + gx + gy + one);
    Key key(importKey(bytes));
    ASSERT_TRUE(key);
    // D = 1 has 31 leading zero bytes, so this also shows that the export pads the scalar to its
    // full width.
    EXPECT_EQ(exportKey(key.get()), bytes);
}

TEST(KeyBytes, GeneratedKeyExportsNinetySevenBytesThatImportAsTheSameKey) {
    Key key(generateKey());
    ASSERT_TRUE(key);
    const auto bytes = exportKey(key.get());
    ASSERT_TRUE(bytes);
    ASSERT_EQ(bytes->size(), keyBytesSize);
    EXPECT_EQ((*bytes)[0], 0x04);
    Key again(importKey(*bytes));
    ASSERT_TRUE(again);
    // EVP_PKEY_eq has negative results as well as 0, so only 1 counts as equal.
    EXPECT_EQ(EVP_PKEY_eq(key.get(), again.get()), 1);
}

TEST(KeyBytes, RefusesWhatIsNotAP256PrivateKey) {
    Key other(generateKey());
    auto otherBytes = *exportKey(other.get());
    // D starts at offset 65, after the prefix byte and 32 bytes each for X and Y.
    const std::vector<std::uint8_t> otherScalar(otherBytes.begin() + 65, otherBytes.end());
    auto mismatched = fromHex("04" + gx + gy);
    mismatched.insert(mismatched.end(), otherScalar.begin(), otherScalar.end());
    auto offCurve = fromHex("04" + gx + gy + one);
    // Byte 64 is the last of Y. X stays the same, and the changed Y is neither of the two that the
    // curve has for it.
    offCurve[64] ^= 0x01;

    // The short and long cases are 96 and 98 bytes. A scalar must lie between 1 and n − 1, so both
    // 0 and n itself are refused.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"text", std::vector<std::uint8_t>{'p', 'a', 's', 's'}},
        {"one byte short", fromHex("04" + gx + gy + one.substr(2))},
        {"one byte long", fromHex("04" + gx + gy + one + "00")},
        {"compressed prefix", fromHex("02" + gx + gy + one)},
        {"zero scalar", fromHex("04" + gx + gy + std::string(64, '0'))},
        {"scalar equal to the order", fromHex("04" + gx + gy + order)},
        {"scalar of another key", mismatched},
        {"point off the curve", offCurve},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(importKey(c.bytes), nullptr);
    }
}

TEST(KeyBytes, ExportRefusesOtherKeyKinds) {
    // P-384 is an elliptic-curve key too, so checking the key type is not enough: the curve has to
    // be checked.
    Key other(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "secp384r1"));
    ASSERT_TRUE(other);
    EXPECT_FALSE(exportKey(other.get()));
    EXPECT_FALSE(exportKey(nullptr));
}
