/*
 * Checks the clipboard image payload, one format byte followed by the image bytes, in both
 * directions. Decoding and encoding share the same rules: the format byte, 1 for PNG or 2 for
 * JPEG, must agree with the image's signature, and the image must fit the limit the caller passes.
 * Control payloads are a single byte, so their length sets them apart from images.
 */
#include <gtest/gtest.h>

#include "tovi/color/ToviClipboardImage.h"

using namespace tovi;
using namespace tovi::ToviClipboardImage;

namespace {

// Builds bytes that pass for a JPEG by their first three bytes alone; size must be at least 3.
Bytes jpegOf(std::size_t size) {
    Bytes bytes(size, 0x42);
    bytes[0] = 0xFF, bytes[1] = 0xD8, bytes[2] = 0xFF;
    return bytes;
}

} // namespace

TEST(ToviClipboardImage, Decode) {
    struct Case {
        const char* what;
        Bytes payload;
        std::optional<Image> image;
    };
    const std::vector<Case> cases{
        {"subscribe control", {0x01}, std::nullopt},
        {"unsubscribe control", {0x00}, std::nullopt},
        {"smallest JPEG", {0x02, 0xFF, 0xD8, 0xFF, 0x00}, Image{Format::jpeg, {0xFF, 0xD8, 0xFF, 0x00}}},
        {"JPEG signature broken", {0x02, 0xFF, 0xD8, 0xFE, 0x00}, std::nullopt},
        {"PNG of four bytes", {0x01, 0x89, 0x50, 0x4E, 0x47}, std::nullopt},
        {"PNG of eight bytes", {0x01, 0x89, 0x50, 0x4E, 0x47, 1, 2, 3, 4},
         Image{Format::png, {0x89, 0x50, 0x4E, 0x47, 1, 2, 3, 4}}},
        {"format byte 0", {0x00, 0x89, 0x50, 0x4E, 0x47, 1, 2, 3, 4}, std::nullopt},
        {"format byte 3", {0x03, 0x89, 0x50, 0x4E, 0x47, 1, 2, 3, 4}, std::nullopt},
        {"JPEG bytes called PNG", {0x01, 0xFF, 0xD8, 0xFF, 0, 0, 0, 0, 0}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(decode(c.payload, maxHostBytes), c.image) << c.what;

    // The limit counts the image without its format byte, so a payload of maxHostBytes + 1 bytes
    // still passes and one byte more fails.
    Bytes largest{0x02};
    const auto image = jpegOf(maxHostBytes);
    largest.insert(largest.end(), image.begin(), image.end());
    EXPECT_TRUE(decode(largest, maxHostBytes));
    largest.push_back(0);
    EXPECT_FALSE(decode(largest, maxHostBytes));
}

TEST(ToviClipboardImage, Encode) {
    const auto largest = encode(Format::jpeg, jpegOf(maxClientBytes), maxClientBytes);
    ASSERT_TRUE(largest);
    // 921,600 image bytes and the format byte.
    EXPECT_EQ(largest->size(), 921'601u);
    EXPECT_EQ(largest->front(), 0x02);
    EXPECT_EQ(decode(*largest, maxClientBytes)->data, jpegOf(maxClientBytes));
    EXPECT_FALSE(encode(Format::jpeg, jpegOf(maxClientBytes + 1), maxClientBytes));
    // JPEG bytes under the PNG format are refused when encoding too.
    EXPECT_FALSE(encode(Format::png, jpegOf(16), maxClientBytes));

    const Bytes png{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    EXPECT_EQ(*encode(Format::png, png, maxClientBytes), (Bytes{0x01, 0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}));
}

TEST(ToviClipboardImage, FormatsAndControls) {
    EXPECT_EQ(utTypeIdentifier(Format::png), "public.png");
    EXPECT_EQ(utTypeIdentifier(Format::jpeg), "public.jpeg");
    EXPECT_EQ(format(1), Format::png);
    EXPECT_EQ(format(2), Format::jpeg);
    EXPECT_FALSE(format(0));
    EXPECT_FALSE(format(255));
    EXPECT_EQ(subscribePayload(), Bytes{0x01});
    EXPECT_EQ(unsubscribePayload(), Bytes{0x00});
}
