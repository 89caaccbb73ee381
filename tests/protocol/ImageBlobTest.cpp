/*
 * Pins the byte layouts of three image blobs by comparing encoders with literal bytes and decoders
 * with literal values, so a change made to both sides at once still fails. A thumbnail is a
 * four-byte big-endian number and image bytes, an icon a two-byte big-endian text length, the text
 * and image bytes, and a display preview a four-byte number with an optional image.
 */
#include <gtest/gtest.h>

#include <string>

#include "tovi/session/ImageBlob.h"

using namespace tovi;

TEST(ImageBlob, ThumbnailLengths) {
    EXPECT_EQ(ImageBlob::encodeThumbnail(0x01020304, Bytes{0xFF, 0xD8}), (Bytes{1, 2, 3, 4, 0xFF, 0xD8}));
    EXPECT_FALSE(ImageBlob::decodeThumbnail(Bytes{}));
    // Four bytes hold just the number; a thumbnail needs at least one image byte after it.
    EXPECT_FALSE(ImageBlob::decodeThumbnail(Bytes{1, 2, 3, 4}));
    EXPECT_EQ(ImageBlob::decodeThumbnail(Bytes{0xFF, 0xFF, 0xFF, 0xFE, 9}), (Thumbnail{0xFFFFFFFE, {9}}));
}

TEST(ImageBlob, IconLengthsAndText) {
    EXPECT_EQ(ImageBlob::encodeIcon("abc", Bytes{0xFF}), (Bytes{0, 3, 'a', 'b', 'c', 0xFF}));
    EXPECT_EQ(ImageBlob::decodeIcon(Bytes{0, 3, 'a', 'b', 'c', 0xFF}), (AppIcon{"abc", {0xFF}}));
    EXPECT_FALSE(ImageBlob::decodeIcon(Bytes{0, 3, 'a', 'b', 'c'})); // no image byte
    EXPECT_FALSE(ImageBlob::decodeIcon(Bytes{0, 0}));
    EXPECT_EQ(ImageBlob::decodeIcon(Bytes{0, 0, 7}), (AppIcon{"", {7}}));
    EXPECT_FALSE(ImageBlob::decodeIcon(Bytes{0xFF, 0xFF, 'a', 1}));  // length past the end
    EXPECT_FALSE(ImageBlob::decodeIcon(Bytes{0, 2, 0xC3, 0x28, 1})); // invalid UTF-8
    EXPECT_FALSE(ImageBlob::decodeIcon(Bytes{0, 1, 0xC3, 0xA9, 1})); // cuts a character in two
    EXPECT_EQ(ImageBlob::decodeIcon(Bytes{0, 2, 0xC3, 0xA9, 1})->bundleID, "\u00E9");

    // 65535 is the largest length two bytes can state. One byte more gives an empty result instead
    // of a truncated text or a wrapped length.
    const std::string longest(65535, 'a');
    const auto icon = ImageBlob::encodeIcon(longest, Bytes{1});
    ASSERT_EQ(icon.size(), 2u + 65535u + 1u);
    EXPECT_EQ(ImageBlob::decodeIcon(icon)->bundleID.size(), 65535u);
    EXPECT_TRUE(ImageBlob::encodeIcon(longest + "a", Bytes{1}).empty()); // no form for it
}

TEST(ImageBlob, DisplayPreviewLengths) {
    EXPECT_FALSE(ImageBlob::decodeDisplayPreview(Bytes{0, 0, 1}));
    // Unlike a thumbnail, a preview may lack its image, which reads as nullopt and not as empty
    // bytes.
    EXPECT_EQ(ImageBlob::decodeDisplayPreview(Bytes{0, 0, 0, 5}), (DisplayPreview{5, std::nullopt}));
    EXPECT_EQ(ImageBlob::decodeDisplayPreview(Bytes{0, 0, 0, 5, 8}), (DisplayPreview{5, Bytes{8}}));
    EXPECT_EQ(ImageBlob::encodeDisplayPreview(5, {}), (Bytes{0, 0, 0, 5}));
}
