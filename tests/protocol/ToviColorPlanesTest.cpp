/*
 * Checks the conversion between a BGRA picture and a 4:2:0 picture three times as high, whose luma
 * plane holds green, red and blue below one another at full resolution. Its chroma plane carries
 * no picture data and stays at 128. A converter is made for one size and one direction, and takes
 * its outputs from a pool of eight that reuses surfaces once they are released. The tests cover
 * the accepted sizes and shapes, the place of every byte, the reuse of surfaces and use from
 * several threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "tovi/color/ToviColorPlanes.h"

using namespace tovi;

namespace {

// A BGRA picture with rows wider than the pixels, so strides are honoured, filled with random bytes.
struct Picture {
    int width;
    int height;
    std::size_t bytesPerRow;
    std::vector<std::uint8_t> bytes;

    // Each row has 12 spare bytes, also random, so code that takes the rows as contiguous reads
    // wrong pixels from the second row on. The fixed seed makes a failure repeatable.
    Picture(int w, int h, std::uint32_t seed) : width(w), height(h), bytesPerRow(4 * w + 12) {
        bytes.resize(bytesPerRow * h);
        std::mt19937 random(seed);
        for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    }
    const std::uint8_t* pixel(int x, int y) const { return bytes.data() + y * bytesPerRow + 4 * x; }
    std::shared_ptr<ToviPixelBuffer> buffer() {
        return ToviPixelBuffer::wrap(ToviPixelFormat::bgra, width, height,
                                     {{bytes.data(), bytesPerRow, std::size_t(height)}}, nullptr);
    }
};

// x counts bytes, not pixels: for BGRA pass 4 * x plus the channel, while in a luma plane the two
// are the same.
std::uint8_t at(const ToviPixelBuffer& buffer, std::size_t plane, std::size_t x, std::size_t y) {
    const auto p = buffer.plane(plane);
    return p.data[y * p.bytesPerRow + x];
}

// Steps by the plane's own row length, which may exceed 4 * width, and leaves any padding
// untouched.
void fillBgra(ToviPixelBuffer& buffer, std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint8_t a) {
    const auto plane = buffer.plane(0);
    for (std::size_t y = 0; y < plane.rows; ++y)
        for (int x = 0; x < buffer.width(); ++x) {
            auto* pixel = plane.data + y * plane.bytesPerRow + 4 * x;
            pixel[0] = b, pixel[1] = g, pixel[2] = r, pixel[3] = a;
        }
}

} // namespace

TEST(ToviColorPlanes, SizeBounds) {
    struct Case {
        int width;
        int height;
        bool made;
    };
    // The packed picture has three times the rows: 2730 gives 8190 and passes, 2732 gives 8196 and
    // fails. 8192 x 1154 fails although its 3462 rows are fine, so the area is bounded too. Odd,
    // zero and negative sizes are refused in both directions.
    for (const auto& c : {Case{8192, 1152, true}, Case{8192, 1154, false}, Case{2, 2730, true}, Case{2, 2732, false},
                          Case{8194, 2, false}, Case{1920, 1080, true}, Case{3840, 2160, true}, Case{3, 2, false},
                          Case{2, 3, false}, Case{0, 2, false}, Case{2, 0, false}, Case{-2, 2, false}}) {
        for (const bool packing : {false, true}) {
            const auto planes = ToviColorPlanes::make(c.width, c.height, packing);
            EXPECT_EQ(planes != nullptr, c.made) << c.width << "x" << c.height << " packing " << packing;
        }
    }
}

TEST(ToviColorPlanes, RefusesInputsOfTheWrongShape) {
    auto unpacking = ToviColorPlanes::make(4, 2, false);
    auto packing = ToviColorPlanes::make(4, 2, true);
    const auto bgra = ToviPixelBuffer::make(ToviPixelFormat::bgra, 4, 2);
    // For a 4 x 2 picture the packed form must be 4 x 6; this one has the right format but the
    // unpacked height.
    const auto packedShort = ToviPixelBuffer::make(ToviPixelFormat::biPlanar420FullRange, 4, 2);
    const auto packed = ToviPixelBuffer::make(ToviPixelFormat::biPlanar420FullRange, 4, 6);
    const auto packedWide = ToviPixelBuffer::make(ToviPixelFormat::biPlanar420FullRange, 6, 6);
    EXPECT_FALSE(unpacking->convert(*bgra));
    EXPECT_FALSE(unpacking->convert(*packedShort));
    EXPECT_FALSE(unpacking->convert(*packedWide));
    EXPECT_TRUE(unpacking->convert(*packed));
    EXPECT_FALSE(packing->convert(*packed));
    EXPECT_FALSE(packing->convert(*ToviPixelBuffer::make(ToviPixelFormat::bgra, 4, 6)));
    EXPECT_TRUE(packing->convert(*bgra));

    // Planes smaller than the size claims, or a packed picture without its chroma plane.
    std::vector<std::uint8_t> memory(4 * 6, 0);
    const auto noChroma =
        ToviPixelBuffer::wrap(ToviPixelFormat::biPlanar420FullRange, 4, 6, {{memory.data(), 4, 6}}, nullptr);
    EXPECT_FALSE(unpacking->convert(*noChroma));
    // Five luma rows where 4 x 6 needs six.
    const auto tooFewRows = ToviPixelBuffer::wrap(ToviPixelFormat::biPlanar420FullRange, 4, 6,
                                                  {{memory.data(), 4, 5}, {memory.data(), 4, 3}}, nullptr);
    EXPECT_FALSE(unpacking->convert(*tooFewRows));
    // Rows of 12 bytes, while four BGRA pixels take 16.
    const auto narrowRows = ToviPixelBuffer::wrap(ToviPixelFormat::bgra, 4, 2, {{memory.data(), 12, 2}}, nullptr);
    EXPECT_FALSE(packing->convert(*narrowRows));
}

TEST(ToviColorPlanes, PureRedPacksIntoThirdsAndBack) {
    auto packing = ToviColorPlanes::make(6, 4, true);
    auto unpacking = ToviColorPlanes::make(6, 4, false);
    const auto red = ToviPixelBuffer::make(ToviPixelFormat::bgra, 6, 4);
    // Alpha 17 is a value that must get lost: packing has no place for it, and unpacking writes
    // 255.
    fillBgra(*red, 0, 0, 255, 17);

    const auto packed = packing->convert(*red);
    ASSERT_TRUE(packed);
    EXPECT_EQ(packed->format(), ToviPixelFormat::biPlanar420FullRange);
    EXPECT_EQ(packed->height(), 12);
    // Rows 0 to 3 are green, 4 to 7 red and 8 to 11 blue, so a pure red picture fills just the
    // middle third.
    for (std::size_t y = 0; y < 12; ++y)
        for (std::size_t x = 0; x < 6; ++x)
            EXPECT_EQ(at(*packed, 0, x, y), (y >= 4 && y < 8) ? 255 : 0) << x << "," << y;
    const auto chroma = packed->plane(1);
    // Runs over whole rows including any padding, as the fill covers the complete plane.
    for (std::size_t i = 0; i < chroma.bytesPerRow * chroma.rows; ++i) ASSERT_EQ(chroma.data[i], 128) << i;

    const auto back = unpacking->convert(*packed);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->format(), ToviPixelFormat::bgra);
    EXPECT_EQ(back->colorSpace(), ToviColorSpace::sRGB);
    for (std::size_t y = 0; y < 4; ++y)
        for (std::size_t x = 0; x < 6; ++x) {
            EXPECT_EQ(at(*back, 0, 4 * x, y), 0);
            EXPECT_EQ(at(*back, 0, 4 * x + 1, y), 0);
            EXPECT_EQ(at(*back, 0, 4 * x + 2, y), 255);
            EXPECT_EQ(at(*back, 0, 4 * x + 3, y), 255);
        }
}

TEST(ToviColorPlanes, EveryPixelLandsInItsPlace) {
    // Widths around the routines' vector sizes, with padded input rows.
    for (const int width : {2, 14, 66}) {
        Picture picture(width, 6, static_cast<std::uint32_t>(width));
        auto packing = ToviColorPlanes::make(width, 6, true);
        auto unpacking = ToviColorPlanes::make(width, 6, false);
        const auto input = picture.buffer();
        const auto packed = packing->convert(*input);
        ASSERT_TRUE(packed);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < width; ++x) {
                const auto* pixel = picture.pixel(x, y);
                ASSERT_EQ(at(*packed, 0, x, y), pixel[1]) << "green " << x << "," << y;
                // Each third is as high as the picture, so red starts at row 6 and blue at row 12.
                ASSERT_EQ(at(*packed, 0, x, y + 6), pixel[2]) << "red " << x << "," << y;
                ASSERT_EQ(at(*packed, 0, x, y + 12), pixel[0]) << "blue " << x << "," << y;
            }
        const auto back = unpacking->convert(*packed);
        ASSERT_TRUE(back);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < width; ++x) {
                const auto* pixel = picture.pixel(x, y);
                for (int c = 0; c < 3; ++c) ASSERT_EQ(at(*back, 0, 4 * x + c, y), pixel[c]) << x << "," << y;
                // The random alpha of the input must not come back.
                ASSERT_EQ(at(*back, 0, 4 * x + 3, y), 255);
            }
    }
}

TEST(ToviColorPlanes, ChromaIsFilledOncePerSurface) {
    auto packing = ToviColorPlanes::make(4, 2, true);
    const auto input = ToviPixelBuffer::make(ToviPixelFormat::bgra, 4, 2);
    std::uint32_t surface = 0;
    {
        const auto first = packing->convert(*input);
        ASSERT_TRUE(first && first->surfaceID());
        surface = *first->surfaceID();
        const auto chroma = first->plane(1);
        EXPECT_EQ(chroma.data[0], 128);
        // The output is released at the end of this block, which lets the pool hand the same
        // surface out again. If the mark survives, chroma wasn't filled a second time.
        chroma.data[0] = 7; // a mark the next fill would overwrite
    }
    const auto again = packing->convert(*input);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->surfaceID(), surface);
    EXPECT_EQ(again->plane(1).data[0], 7);
    // A second surface in use at the same time is new and gets its fill.
    const auto other = packing->convert(*input);
    ASSERT_TRUE(other);
    EXPECT_NE(other->surfaceID(), surface);
    EXPECT_EQ(other->plane(1).data[0], 128);
}

TEST(ToviColorPlanes, AtMostEightOutputsAreOut) {
    auto unpacking = ToviColorPlanes::make(4, 2, false);
    const auto input = ToviPixelBuffer::make(ToviPixelFormat::biPlanar420FullRange, 4, 6);
    std::vector<std::shared_ptr<ToviPixelBuffer>> held;
    for (int i = 0; i < 8; ++i) {
        held.push_back(unpacking->convert(*input));
        ASSERT_TRUE(held.back()) << i;
    }
    // With eight outputs held the ninth call returns null instead of waiting or growing the pool.
    EXPECT_FALSE(unpacking->convert(*input));
    held.pop_back();
    // This output is a temporary, released at the end of the statement, so the pool isn't left
    // full by it.
    EXPECT_TRUE(unpacking->convert(*input));
    // Outputs may outlive their converter.
    unpacking.reset();
    // The alpha byte of the first pixel, still readable after the converter is gone.
    EXPECT_EQ(held.front()->plane(0).data[3], 255);
}

TEST(ToviColorPlanes, ConvertsOnSeveralThreadsAtOnce) {
    Picture picture(64, 8, 9);
    const auto input = picture.buffer();
    auto packing = ToviColorPlanes::make(64, 8, true);
    std::vector<std::thread> threads;
    // The threads count mismatches here, and the single expectation runs after they have ended.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                const auto out = packing->convert(*input);
                if (!out) continue; // the pool may be briefly exhausted
                // Row 3 lies in the first third, so the luma byte must be the pixel's green.
                if (at(*out, 0, 5, 3) != picture.pixel(5, 3)[1] || out->plane(1).data[0] != 128) ++wrong;
            }
        });
    // The threads use the picture, the converter and the counter by reference, so they must end
    // before these go out of scope.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
}
