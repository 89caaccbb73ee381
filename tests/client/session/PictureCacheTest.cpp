// The window strip's and the app drawer's picture caches: bounded in count and in bytes.

#include <gtest/gtest.h>

#include "session/PictureCache.h"

namespace tovi {
namespace {

QImage picture(int side) {
    QImage image(side, side, QImage::Format_ARGB32); // side * side * 4 bytes
    image.fill(Qt::blue);
    return image;
}

TEST(PictureCache, KeepsTheNewestWithinItsCountAndBytes) {
    PictureCache<int> cache(3, 3 * 64 * 64 * 4);
    for (int key = 0; key < 4; ++key)
        cache.put(key, picture(64));
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_FALSE(cache.find(0)) << "past the count the oldest goes";

    cache.put(9, picture(80)); // 25,600 bytes: two of the small ones have to make room
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_TRUE(cache.find(3));
    EXPECT_TRUE(cache.find(9));
    EXPECT_LE(cache.bytes(), std::size_t{3 * 64 * 64 * 4});

    cache.put(9, picture(8)); // replacing an entry gives its bytes back
    EXPECT_EQ(cache.bytes(), std::size_t{64 * 64 * 4 + 8 * 8 * 4});
    cache.put(10, picture(200)); // larger than the whole cache: not kept, and nothing made room
    EXPECT_FALSE(cache.find(10));
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_LE(cache.bytes(), std::size_t{3 * 64 * 64 * 4});

    cache.prune([](int key) { return key == 9; });
    EXPECT_FALSE(cache.find(3));
    EXPECT_EQ(cache.bytes(), std::size_t{8 * 8 * 4});
    cache.clear();
    EXPECT_EQ(cache.bytes(), 0u);
}

} // namespace
} // namespace tovi
