// Base64 against a plain reference, at every length around the vector blocks: the encoding, the
// round trip, and every position of a long text refusing a symbol outside the alphabet.

#include <gtest/gtest.h>

#include <random>

#include "tovi/core/Base64.h"

namespace tovi {
namespace {

std::string reference(const Bytes& bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t v = bytes[i] << 16;
        if (n > 1) v |= bytes[i + 1] << 8;
        if (n > 2) v |= bytes[i + 2];
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += n > 1 ? alphabet[(v >> 6) & 63] : '=';
        out += n > 2 ? alphabet[v & 63] : '=';
    }
    return out;
}

Bytes randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes out(size);
    for (auto& b : out) b = static_cast<std::uint8_t>(random());
    return out;
}

TEST(Base64, EncodesAndDecodesEveryLengthAsTheReferenceDoes) {
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 200; ++n) lengths.push_back(n);
    for (std::size_t n : {131'070u, 131'071u, 131'072u, 131'073u}) lengths.push_back(n);
    for (const auto n : lengths) {
        const auto bytes = randomBytes(n, static_cast<unsigned>(n));
        const auto text = Base64::encode(bytes);
        ASSERT_EQ(text, reference(bytes)) << n;
        Bytes back(7, 1); // storage of another size is reused
        ASSERT_TRUE(Base64::decodeInto(text, back)) << n;
        ASSERT_EQ(back, bytes) << n;
    }
    // Every byte value in every place of a block.
    Bytes all(768);
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i / 3 + i % 3 * 85);
    EXPECT_EQ(Base64::encode(all), reference(all));
    EXPECT_EQ(Base64::decode(reference(all)), all);
}

TEST(Base64, ASymbolOutsideTheAlphabetIsRefusedWhereverItStands) {
    const auto text = reference(randomBytes(300, 9));
    for (const int bad : std::initializer_list<int>{'=', '-', '_', ' ', 0, '@', '[', '`', '{', ':', 0x80, 0xFF, 0xC3}) {
        for (std::size_t at = 0; at + 4 < text.size(); ++at) {
            auto broken = text;
            broken[at] = static_cast<char>(bad);
            ASSERT_FALSE(Base64::decode(broken)) << bad << " at " << at;
        }
    }
    EXPECT_FALSE(Base64::decode("AB=="));  // unused bits set
    EXPECT_FALSE(Base64::decode("ABC"));   // not a multiple of four
    EXPECT_EQ(Base64::decode("AA=="), Bytes{0});
}

} // namespace
} // namespace tovi
