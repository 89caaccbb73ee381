/*
 * Covers the JSON form of the viewport and the client statistics, and the binary form of a cursor
 * shape. The JSON tests compare parsed values, so member order does not matter, and they separate
 * members that may be absent from those that may not. The cursor tests work on exact bytes,
 * because that layout has no member names to lean on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/WireJson.h"
#include "tovi/session/ClientStats.h"
#include "tovi/session/CursorShapeBlob.h"
#include "tovi/session/Viewport.h"

using namespace tovi;
using namespace tovi::testing;

TEST(Viewport, OptionalMembersAndNonFiniteScale) {
    const Viewport full{1180, 820, 2, true, 120};
    EXPECT_EQ(encodedJson(full), json(R"({"width":1180,"height":820,"scale":2,"localCursor":true,"fps":120})"));
    EXPECT_EQ(Wire::decode<Viewport>(Wire::encode(full)), full);

    const Viewport bare{640.5, 480, std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(encodedJson(bare), json(R"({"width":640.5,"height":480})"));
    EXPECT_EQ(decodeText<Viewport>(R"({"width":640.5,"height":480})"), bare);

    // JSON has no way to write infinity or NaN, so encoding gives up and returns no bytes at all.
    EXPECT_TRUE(Wire::encode(Viewport{1, 1, std::numeric_limits<double>::infinity(), {}, {}}).empty());
    EXPECT_TRUE(Wire::encode(Viewport{1, 1, std::nan(""), {}, {}}).empty());
    for (const char* bad : {R"({"width":1})", R"({"width":1,"height":"2"})", R"({"width":1,"height":2,"fps":1.5})",
                            R"({"width":1,"height":2,"localCursor":1})"})
        EXPECT_FALSE(decodeText<Viewport>(bad)) << bad;
}

TEST(ClientStats, MaximaAreOptionalForReaders) {
    // A frame age of -1 is a valid value here and must not be mistaken for an absent one.
    EXPECT_EQ(decodeText<ClientStats>(R"({"fps":60,"frameAgeMs":-1,"rttMs":12,"device":"desk"})"),
              (ClientStats{60, -1, 12, "desk", std::nullopt, std::nullopt}));
    EXPECT_EQ(encodedJson(ClientStats{60, 30, 12, "desk", -1, 20}),
              json(R"({"fps":60,"frameAgeMs":30,"rttMs":12,"device":"desk","frameAgeMaxMs":-1,"rttMaxMs":20})"));
    EXPECT_FALSE(decodeText<ClientStats>(R"({"fps":60,"frameAgeMs":-1,"rttMs":12})"));
}

TEST(CursorShapeBlob, LayoutAndLengths) {
    const auto blob = CursorShapeBlob::encode(0.5, 1.5, 32, 32, Bytes{0x89});
    // Four big-endian 32-bit floats come first, 16 bytes in all, and the image bytes follow. For
    // example 1.5 is 3F C0 00 00 and 32 is 42 00 00 00.
    EXPECT_EQ(blob, (Bytes{0x3F, 0, 0, 0, 0x3F, 0xC0, 0, 0, 0x42, 0, 0, 0, 0x42, 0, 0, 0, 0x89}));
    EXPECT_EQ(CursorShapeBlob::decode(blob), (CursorShape{0.5, 1.5, 32, 32, {0x89}}));
    // The first 16 bytes are the four numbers without any image, which is refused just like an
    // empty blob.
    EXPECT_FALSE(CursorShapeBlob::decode(ByteView(blob).first(16)));
    EXPECT_FALSE(CursorShapeBlob::decode(Bytes{}));

    // Narrowed to the nearest 32-bit float.
    EXPECT_EQ(CursorShapeBlob::decode(CursorShapeBlob::encode(0.1, 0, 1, 1, Bytes{1}))->hotspotX,
              static_cast<double>(0.1f));
    // Whatever the host sends comes back as read, for the caller to check.
    const Bytes hostile{0x7F, 0xC0, 0, 0, 0xFF, 0x80, 0, 0, 0x7F, 0x7F, 0xFF, 0xFF, 0x80, 0, 0, 0, 1};
    // The four numbers are NaN, minus infinity, the largest finite float and minus zero, followed
    // by one image byte.
    const auto shape = CursorShapeBlob::decode(hostile);
    ASSERT_TRUE(shape);
    EXPECT_TRUE(std::isnan(shape->hotspotX));
    EXPECT_EQ(shape->hotspotY, -std::numeric_limits<double>::infinity());
    EXPECT_EQ(shape->width, static_cast<double>(std::numeric_limits<float>::max()));
    // Minus zero compares equal to zero, so the sign bit is what shows that it survived.
    EXPECT_TRUE(std::signbit(shape->height));
    // Beyond the float range a value becomes an infinity of its sign.
    EXPECT_EQ(CursorShapeBlob::decode(CursorShapeBlob::encode(-1e300, 0, 1, 1, Bytes{1}))->hotspotX,
              -std::numeric_limits<double>::infinity());
}
