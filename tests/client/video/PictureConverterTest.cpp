// The CPU conversion of decoded pictures against the colour formula itself (`yuvToRgb` per
// pixel): every layout and range the plane library converts, with the corners of the colour cube
// (saturated blue is where fixed-point matrices go wrong) and random samples.

#include <random>

#include <gtest/gtest.h>

#include "video/PictureConverter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

namespace tovi {
namespace {

// Two entries of the suite below override the default size. In subsampled layouts the size must be
// a multiple of the chroma block: `width >> sx` rounds down, so an odd width would send the last
// column to the next row's first block. 515 rows are fine because that case is 4:4:4.
struct Case {
    AVPixelFormat format;
    VideoMatrix matrix;
    bool fullRange;
    int width = 64, height = 32; // large enough, the per-pixel path converts in bands on threads
};

// GoogleTest finds this overload by argument-dependent lookup; without it a failing case would be
// printed as raw bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << av_get_pix_fmt_name(c.format) << " matrix " << static_cast<int>(c.matrix) << (c.fullRange ? " full" : " video")
         << " " << c.width << "x" << c.height;
}

// Y, Cb, Cr (and alpha) of an 8-bit picture, scaled to the format's depth.
struct Sample {
    // The default alpha lets the corners be listed with three numbers; each block gets a random
    // alpha later anyway.
    int y, cb, cr, a = 0;
};

class PictureConversion : public ::testing::TestWithParam<Case> {};

TEST_P(PictureConversion, MatchesTheColourFormula) {
    const Case& c = GetParam();
    const AVPixFmtDescriptor* format = av_pix_fmt_desc_get(c.format);
    // The chroma shifts are 1 and 1 for 4:2:0, 1 and 0 for 4:2:2, and 0 and 0 for 4:4:4.
    const int depth = format->comp[0].depth, sx = format->log2_chroma_w, sy = format->log2_chroma_h;
    const bool alpha = format->nb_components == 4;
    const int width = c.width, height = c.height, maximum = (1 << depth) - 1;
    FramePtr frame(av_frame_alloc());
    frame->format = c.format;
    frame->width = width;
    frame->height = height;
    // Format and size must be set before this call. The rows it allocates may be longer than the
    // picture is wide, so samples are addressed through `linesize`.
    ASSERT_EQ(av_frame_get_buffer(frame.get(), 0), 0);

    // One sample per chroma block: the first eight blocks are the cube's corners (through the
    // inverse of the video-range matrix, so they are fully saturated), the rest random.
    std::mt19937 random(7);
    const int blocksX = width >> sx, blocksY = height >> sy;
    std::vector<Sample> blocks(static_cast<std::size_t>(blocksX * blocksY));
    const std::vector<Sample> corners{{16, 128, 128}, {235, 128, 128}, {63, 102, 240}, {173, 42, 146},
                                      {32, 240, 118}, {145, 54, 34}, {218, 202, 16}, {41, 214, 222}};
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        // Random samples also leave the video range and the RGB cube, so clamping is tested too.
        // Braces evaluate left to right, which keeps the seeded sequence reproducible.
        Sample s = i < corners.size() ? corners[i] : Sample{int(random() % 256), int(random() % 256), int(random() % 256), 0};
        // Drawn for layouts without alpha as well, so a given block has the same 8-bit colour in
        // every layout.
        s.a = int(random() % 256);
        // The factor is 1, 4 or 16 for 8, 10 or 12 bits: luma 235 becomes 940 at 10 bits.
        const int scale = 1 << (depth - 8);
        blocks[i] = {s.y * scale, s.cb * scale, s.cr * scale, s.a * scale};
    }
    // `linesize` counts bytes, so the row is located before the cast to 16-bit samples. Deep
    // samples sit in the low bits of their word: 940 is stored as 940.
    auto put = [&](int plane, int x, int y, int value) {
        std::uint8_t* row = frame->data[plane] + static_cast<std::ptrdiff_t>(y) * frame->linesize[plane];
        if (depth > 8)
            reinterpret_cast<std::uint16_t*>(row)[x] = static_cast<std::uint16_t>(value);
        else
            row[x] = static_cast<std::uint8_t>(value);
    };
    // Maps a pixel to its chroma block: in 64-wide 4:2:0, pixel (5, 3) is in block (2, 1), index 1
    // * 32 + 2 = 34. All pixels of a block share one colour, so the expected value needs no chroma
    // interpolation.
    auto block = [&](int x, int y) { return blocks[static_cast<std::size_t>((y >> sy) * blocksX + (x >> sx))]; };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            put(0, x, y, block(x, y).y);
            if (alpha)
                put(3, x, y, block(x, y).a);
        }
    for (int y = 0; y < blocksY; ++y)
        for (int x = 0; x < blocksX; ++x) {
            put(1, x, y, blocks[static_cast<std::size_t>(y * blocksX + x)].cb);
            put(2, x, y, blocks[static_cast<std::size_t>(y * blocksX + x)].cr);
        }

    VideoColor color;
    color.matrix = c.matrix;
    color.fullRange = c.fullRange;
    // The frame is given away here; the expected colours below come from `blocks`.
    const auto picture = VideoPicture::planar(std::move(frame), color);
    ASSERT_TRUE(picture);
    const QImage image = PictureConverter::toImage(*picture);
    ASSERT_EQ(image.size(), QSize(width, height));

    // The matrix takes samples divided by the maximum of their storage word, not of their depth,
    // so `unit` must be the reciprocal of the last argument. A 10-bit 940 enters as 940 / 65535.
    const ColorMatrix m = yuvToRgb(color, depth, depth > 8 ? 65535.0 : 255.0);
    const double unit = depth > 8 ? 1.0 / 65535.0 : 1.0 / 255.0;
    int worst = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Sample s = block(x, y);
            const double yv = s.y * unit, cb = s.cb * unit, cr = s.cr * unit;
            // Each output channel is one row of four: the factors for Y, Cb and Cr, then an
            // offset.
            auto level = [&](int row) {
                const double v = m[row * 4] * yv + m[row * 4 + 1] * cb + m[row * 4 + 2] * cr + m[row * 4 + 3];
                return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
            };
            const QRgb pixel = image.pixel(x, y);
            const int error = std::max({std::abs(qRed(pixel) - level(0)), std::abs(qGreen(pixel) - level(1)),
                                        std::abs(qBlue(pixel) - level(2))});
            worst = std::max(worst, error);
            // Three levels leave room for fixed-point rounding in the converter.
            EXPECT_LE(error, 3) << "at " << x << ", " << y << ": (" << qRed(pixel) << ", " << qGreen(pixel) << ", "
                                << qBlue(pixel) << ") instead of (" << level(0) << ", " << level(1) << ", " << level(2) << ")";
            if (alpha) {
                // The integer division truncates, hence the tolerance of one: a 10-bit alpha of
                // 512 gives 512 * 255 / 1023 = 127, while the exact value is 127.6.
                EXPECT_NEAR(qAlpha(pixel), s.a * 255 / maximum, 1);
            }
            if (error > 3)
                return; // one report per case is enough
        }
    // Goes into the test report, so an error that grows within the tolerance can be noticed. It is
    // reached only when no pixel exceeded the tolerance.
    RecordProperty("worst", worst);
}

// 8-bit 4:2:0 runs through all three matrices in both ranges; the other layouts take a selection.
INSTANTIATE_TEST_SUITE_P(
    Layouts, PictureConversion,
    ::testing::Values(Case{AV_PIX_FMT_YUV420P, VideoMatrix::bt709, false}, Case{AV_PIX_FMT_YUV420P, VideoMatrix::bt709, true},
                      Case{AV_PIX_FMT_YUV420P, VideoMatrix::bt601, false}, Case{AV_PIX_FMT_YUV420P, VideoMatrix::bt601, true},
                      Case{AV_PIX_FMT_YUV420P, VideoMatrix::bt2020, false}, Case{AV_PIX_FMT_YUV420P, VideoMatrix::bt2020, true},
                      Case{AV_PIX_FMT_YUV422P, VideoMatrix::bt709, false}, Case{AV_PIX_FMT_YUV444P, VideoMatrix::bt709, false},
                      Case{AV_PIX_FMT_YUVA444P, VideoMatrix::bt709, false}, Case{AV_PIX_FMT_YUV420P10LE, VideoMatrix::bt709, false},
                      Case{AV_PIX_FMT_YUV420P10LE, VideoMatrix::bt2020, false}, Case{AV_PIX_FMT_YUV422P10LE, VideoMatrix::bt709, false},
                      Case{AV_PIX_FMT_YUV444P10LE, VideoMatrix::bt709, false}, Case{AV_PIX_FMT_YUV444P10LE, VideoMatrix::bt709, true},
                      Case{AV_PIX_FMT_YUVA444P10LE, VideoMatrix::bt709, false}, Case{AV_PIX_FMT_YUVA444P12LE, VideoMatrix::bt709, false},
                      Case{AV_PIX_FMT_YUV444P12LE, VideoMatrix::bt709, false, 1030, 515},
                      Case{AV_PIX_FMT_YUV420P12LE, VideoMatrix::bt2020, true, 1024, 512}));

// The converter's tabulated tone mapping lands on the 8-bit level the exact steps give (or the
// next one) for PQ, HLG and SDR in BT.2020, across the signal cube.
TEST(DisplayMapping, MatchesTheExactStepsToTheOutputLevel) {
    for (const VideoColor color : {VideoColor::hdr10(false), VideoColor{VideoMatrix::bt2020, false, VideoTransfer::hlg, true},
                                   VideoColor{VideoMatrix::bt2020, false, VideoTransfer::pq, false},
                                   VideoColor{VideoMatrix::bt2020, false, VideoTransfer::sdr, true}}) {
        // One object serves all 65 * 65 * 65 = 274,625 signals of a colour, while `mapToDisplay`
        // is given the colour on each call.
        const DisplayMapping tabulated(color);
        int worst = 0;
        // Both ends are included, so the grid holds exact 0 and 1, and every step of 1/64 is exact
        // in a float.
        for (int r = 0; r <= 64; ++r)
            for (int g = 0; g <= 64; ++g)
                for (int b = 0; b <= 64; ++b) {
                    const std::array<float, 3> signal{r / 64.0f, g / 64.0f, b / 64.0f};
                    const auto exact = mapToDisplay(color, signal), fast = tabulated(signal);
                    for (std::size_t i = 0; i < 3; ++i) {
                        // Adding a half before truncation rounds to the nearest level, which works
                        // because the clamp has removed negative values.
                        auto level = [](float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
                        worst = std::max(worst, std::abs(level(exact[i]) - level(fast[i])));
                    }
                }
        // Checked once per colour after the loops, so a bad table gives one message instead of
        // thousands.
        EXPECT_LE(worst, 1) << "transfer " << static_cast<int>(color.transfer);
    }
}

} // namespace
} // namespace tovi
