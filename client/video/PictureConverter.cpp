/*
 * Turns a decoded picture into a QImage on the CPU. A ready BGRA image is handed back, a motion
 * picture is unpacked by its own plane converter, and a planar one goes to convert, which tries a
 * single libyuv pass first and falls back on a per-pixel float path spread over bands of rows. The
 * libyuv result is finished by adding back missing blue from tables measured on first use. When a
 * smaller target size is given, the planes are scaled first and the small picture takes the same
 * route.
 */
#include "video/PictureConverter.h"

#include "tovi/color/ToviColorPlanes.h"
#include "tovi/color/ToviPixelBuffer.h"
#include "video/SpreadWork.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <thread>
#include <vector>

#include <libyuv/convert_argb.h>
#include <libyuv/scale.h>

extern "C" {
#include <libavutil/frame.h>
}

namespace tovi {

namespace {

// Any planar layout and depth, with tone mapping: per pixel, through the shader's own steps.
// Used where the plane library has no routine (12-bit and other depths, PQ, HLG, wide primaries).
template <typename Sample, bool mapped, bool alpha>
void convertRows(const VideoPicture& p, const DisplayMapping& toDisplay, std::uint8_t* bits, qsizetype stride,
                 int firstRow, int endRow) {
    const AVFrame& f = *p.frame;
    // Samples are normalised by what their storage can hold, not by their depth, and yuvToRgb is
    // given the same maximum to undo it. A 10-bit limited-range white of 940 becomes 940 / 65535 =
    // 0.01434, and the matrix scales that back to 1.0.
    const double storageMaximum = sizeof(Sample) == 2 ? 65535.0 : 255.0;
    const ColorMatrix m = yuvToRgb(p.color, p.depth, storageMaximum);
    const float unit = static_cast<float>(1.0 / storageMaximum);
    // Alpha is taken as full range whatever the colour range: a 10-bit 512 gives 512 * 255 / 1023
    // = 127.6, rounded to 128 below.
    const float alphaScale = static_cast<float>(255.0 / (std::ldexp(1.0, p.depth) - 1.0));
    // linesize counts bytes, so the offset is added to the byte pointer before the cast to Sample.
    auto row = [&f](int plane, int y) {
        return reinterpret_cast<const Sample*>(f.data[plane] + static_cast<std::ptrdiff_t>(y) * f.linesize[plane]);
    };
    // The matrix can give values outside 0...1, so they are clamped before the conversion to int;
    // adding 0.5 rounds to nearest, which takes 0.5 to 128.
    auto byte = [](float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    const int sx = p.chromaShiftX, width = p.size.width();
    // Local to the call, so bands running at the same time do not share it.
    std::vector<float> line(static_cast<std::size_t>(width) * 3); // one row's R'G'B'
    for (int y = firstRow; y < endRow; ++y) {
        const Sample* ys = row(0, y);
        // Chroma is not interpolated: with a vertical shift of 1, rows 6 and 7 both read chroma
        // row 3, and the columns are handled the same way with sx.
        const Sample* cbs = row(1, y >> p.chromaShiftY);
        const Sample* crs = row(2, y >> p.chromaShiftY);
        const Sample* as = alpha ? row(3, y) : nullptr;
        auto* out = reinterpret_cast<QRgb*>(bits + static_cast<std::ptrdiff_t>(y) * stride);
        float* rgb = line.data();
        for (int x = 0; x < width; ++x, rgb += 3) {
            const float yv = ys[x] * unit, cb = cbs[x >> sx] * unit, cr = crs[x >> sx] * unit;
            rgb[0] = m[0] * yv + m[1] * cb + m[2] * cr + m[3];
            rgb[1] = m[4] * yv + m[5] * cb + m[6] * cr + m[7];
            rgb[2] = m[8] * yv + m[9] * cb + m[10] * cr + m[11];
        }
        // Mapping waits until the whole row is in R'G'B', because applyRow works in place on a run
        // of pixels. Without mapping the call is not even compiled in.
        if constexpr (mapped)
            toDisplay.applyRow(line.data(), width);
        rgb = line.data();
        for (int x = 0; x < width; ++x, rgb += 3) {
            const int a = alpha ? std::clamp(static_cast<int>(as[x] * alphaScale + 0.5f), 0, 255) : 255;
            out[x] = qRgba(byte(rgb[0]), byte(rgb[1]), byte(rgb[2]), a);
        }
    }
}

// Runs `rows(first, end)` over bands of the picture's rows, one per thread, the caller's thread
// taking the first: the tone-mapped path costs 50 to 70 ns a pixel, so on one thread the software
// scene graph drew a 1080p HDR stream at 13 to 20 pictures a second. Small pictures stay on one
// thread.
template <typename Rows>
void inBands(int height, int width, const Rows& rows) {
    constexpr long long smallestBanded = 256 * 1024; // pixels
    // hardware_concurrency may return 0 when the count is unknown, and the clamp turns that into
    // one band. Eight hardware threads give 2 bands, twelve or more give 4.
    static const int bands = std::clamp(static_cast<int>(std::thread::hardware_concurrency() / 3), 1, 4);
    // A 640 x 360 picture has 230400 pixels and stays whole; 1280 x 720 is split. The count is
    // also held to the height, so no band is empty.
    const int count = static_cast<long long>(width) * height < smallestBanded ? 1 : std::clamp(height, 1, bands);
    // Each band ends where the next begins, so no row is skipped or written twice: 10 rows in 4
    // bands give the edges 0, 2, 5, 7, 10. The product is formed in 64 bits.
    auto edge = [&](int band) { return static_cast<int>(static_cast<long long>(height) * band / count); };
    // The lambda and `rows` are captured by reference, which holds because the call returns only
    // after every band has finished.
    spreadOverThreads(count, [&](int band) { rows(edge(band), edge(band + 1)); });
}

// Chooses one of four convertRows instantiations, so the tests for mapping and alpha are made once
// per band and not for each pixel. Sample must match the storage of the planes: 16-bit for wide
// pictures, bytes otherwise.
template <typename Sample>
void convertDepth(const VideoPicture& p, QImage& image) {
    const bool mapped = needsDisplayMapping(p.color);
    const DisplayMapping toDisplay(p.color); // its tables are made once, read by every band
    // The rows are written through one pointer taken here: the image detaches once, not per band.
    std::uint8_t* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    auto rows = [&](int first, int end) {
        if (p.hasAlpha)
            mapped ? convertRows<Sample, true, true>(p, toDisplay, bits, stride, first, end)
                   : convertRows<Sample, false, true>(p, toDisplay, bits, stride, first, end);
        else
            mapped ? convertRows<Sample, true, false>(p, toDisplay, bits, stride, first, end)
                   : convertRows<Sample, false, false>(p, toDisplay, bits, stride, first, end);
    };
    inBands(p.size.height(), p.size.width(), rows);
}

// Pairs each matrix and range with libyuv's constants. The library's letters do not follow one
// pattern: J, F and V mark the full-range sets here, I, H and plain 2020 the limited ones.
const libyuv::YuvConstants* planeLibraryMatrix(const VideoColor& color) {
    switch (color.matrix) {
    case VideoMatrix::bt601:
        return color.fullRange ? &libyuv::kYuvJPEGConstants : &libyuv::kYuvI601Constants;
    case VideoMatrix::bt709:
        return color.fullRange ? &libyuv::kYuvF709Constants : &libyuv::kYuvH709Constants;
    case VideoMatrix::bt2020:
        return color.fullRange ? &libyuv::kYuvV2020Constants : &libyuv::kYuv2020Constants;
    }
    return nullptr;
}

// The plane library keeps its Cb-to-blue coefficient in a signed byte, so for the video-range
// BT.709 and BT.2020 matrices (2.11 and 2.19, more than 127/64) it uses less: blue comes out up to
// 12 levels short for saturated colours. The shortfall is linear in Cb alone; it is measured once
// per matrix and depth by converting a probe row, and added back after the conversion.
struct BlueCorrection {
    std::vector<std::int16_t> add; // by Cb code value; empty when nothing is short
};

// Converts a row holding every Cb code once, compares its blue with the exact matrix and fits a
// straight line through the neutral code by least squares. The slope is the number of 8-bit levels
// missing per Cb step.
BlueCorrection measureBlue(const VideoColor& color, bool wide) {
    const int depth = wide ? 10 : 8, codes = 1 << depth, mid = codes / 2;
    const ColorMatrix m = yuvToRgb(color, depth, wide ? 65535.0 : 255.0);
    const double unit = wide ? 1.0 / 65535.0 : 1.0 / 255.0;
    const libyuv::YuvConstants* constants = planeLibraryMatrix(color);
    double sumProducts = 0, sumSquares = 0;
    // Two luma levels keep blue inside 0...255 for Cb above and below the middle.
    for (const double luma : {color.fullRange ? 0.0 : 16.0 / 255.0, color.fullRange ? 1.0 : 235.0 / 255.0}) {
        // The level is put on the code scale of the depth: 235 / 255 stays 235 in 8 bits and
        // becomes 943 in 10 bits. The expected value uses the same rounded code, so the rounding
        // does not disturb the comparison.
        const int y = static_cast<int>(std::lround(luma * (codes - 1)));
        // Luma is constant, Cr is neutral and pixel u has Cb = u, so any difference in blue can be
        // read against Cb alone. The row is converted as 4:4:4 to give each pixel its own Cb.
        std::vector<std::uint16_t> y16(static_cast<std::size_t>(codes), static_cast<std::uint16_t>(y)), u16(y16.size()),
            v16(y16.size(), static_cast<std::uint16_t>(mid));
        for (int u = 0; u < codes; ++u)
            u16[static_cast<std::size_t>(u)] = static_cast<std::uint16_t>(u);
        std::vector<std::uint8_t> argb(y16.size() * 4);
        if (wide) {
            libyuv::I410ToARGBMatrix(y16.data(), codes, u16.data(), codes, v16.data(), codes, argb.data(), codes * 4,
                                     constants, codes, 1);
        } else {
            std::vector<std::uint8_t> y8(y16.begin(), y16.end()), u8(u16.begin(), u16.end()), v8(v16.begin(), v16.end());
            libyuv::I444ToARGBMatrix(y8.data(), codes, u8.data(), codes, v8.data(), codes, argb.data(), codes * 4,
                                     constants, codes, 1);
        }
        for (int u = 0; u < codes; ++u) {
            const double expected =
                (m[8] * y + m[9] * u + m[10] * mid) * unit + m[11];
            // libyuv's ARGB lies in memory as B, G, R, A, so the first byte of a pixel is blue.
            const int got = argb[static_cast<std::size_t>(u) * 4];
            if (expected * 255.0 < 2 || expected * 255.0 > 253 || got <= 0 || got >= 255)
                continue; // clipped on one side
            // Distances are taken from the middle code, where Cb adds nothing to blue, so the
            // fitted line needs a slope but no offset.
            sumProducts += (expected * 255.0 - got) * (u - mid);
            sumSquares += double(u - mid) * (u - mid);
        }
    }
    BlueCorrection correction;
    const double slope = sumSquares > 0 ? sumProducts / sumSquares : 0;
    // The error is largest at the ends of the Cb range, about `mid` codes from neutral. If it
    // stays below one level even there, the table is left empty and the extra pass over the
    // picture is skipped.
    if (std::abs(slope * mid) < 1.0)
        return correction;
    correction.add.resize(static_cast<std::size_t>(codes));
    // The correction has a sign: with a slope of 0.09 in 8 bits, Cb 228 adds 9 levels and Cb 28
    // takes 9 away.
    for (int u = 0; u < codes; ++u)
        correction.add[static_cast<std::size_t>(u)] = static_cast<std::int16_t>(std::lround(slope * (u - mid)));
    return correction;
}

// The first call measures all twelve combinations, and C++ makes other threads wait for that
// initialisation; later calls only look up. Transfer and primaries are not part of the key, since
// the matrix does not depend on them.
const BlueCorrection& blueCorrection(const VideoColor& color, bool wide) {
    static const auto tables = [] {
        std::array<BlueCorrection, 12> all;
        for (int i = 0; i < 12; ++i) {
            VideoColor c;
            // The index is taken apart here just as the return statement puts it together: 9 is
            // matrix 2, limited range, wide, from 2 * 4 + 0 + 1. It relies on the enumerators of
            // VideoMatrix running from 0 to 2.
            c.matrix = static_cast<VideoMatrix>(i / 4);
            c.fullRange = (i / 2) % 2 == 1;
            all[static_cast<std::size_t>(i)] = measureBlue(c, i % 2 == 1);
        }
        return all;
    }();
    return tables[static_cast<std::size_t>(static_cast<int>(color.matrix) * 4 + (color.fullRange ? 2 : 0) + (wide ? 1 : 0))];
}

// Runs over an image that libyuv has already filled. The raw Cb sample is the table index, so the
// table has to be the one measured for the same sample width.
template <typename Sample>
void correctBlue(const VideoPicture& p, const BlueCorrection& correction, QImage& image) {
    const AVFrame& f = *p.frame;
    const std::int16_t* add = correction.add.data();
    for (int y = 0; y < p.size.height(); ++y) {
        const auto* cb = reinterpret_cast<const Sample*>(f.data[1] + static_cast<std::ptrdiff_t>(y >> p.chromaShiftY) * f.linesize[1]);
        std::uint8_t* out = image.scanLine(y);
        for (int x = 0; x < p.size.width(); ++x) {
            // The sum is formed as int and clamped, because a byte would wrap: 250 + 9 has to end
            // at 255, not at 3.
            const int blue = out[4 * x] + add[cb[x >> p.chromaShiftX]];
            out[4 * x] = static_cast<std::uint8_t>(std::clamp(blue, 0, 255));
        }
    }
}

// 8- and 10-bit 4:2:0, 4:2:2 and 4:4:4 (with or without alpha) of an SDR picture: one libyuv
// pass with the picture's own matrix and range. False where the library has no routine.
bool convertWithPlaneLibrary(const VideoPicture& p, QImage& image) {
    // The shift tests leave just 4:4:4, 4:2:2 and 4:2:0. A layout halved only vertically, or with
    // chroma a quarter as wide, is refused, and so is a 12-bit picture; these take the per-pixel
    // path.
    if (needsDisplayMapping(p.color) || p.chromaShiftY > p.chromaShiftX || p.chromaShiftX > 1 ||
        (p.wide && p.depth != 10) || (!p.wide && p.depth != 8))
        return false;
    const libyuv::YuvConstants* m = planeLibraryMatrix(p.color);
    const AVFrame& f = *p.frame;
    const int w = p.size.width(), h = p.size.height();
    auto* out = image.bits();
    const auto stride = static_cast<int>(image.bytesPerLine());
    const int layout = p.chromaShiftX == 0 ? 444 : (p.chromaShiftY == 0 ? 422 : 420);
    int status = -1;
    if (!p.wide) {
        const std::uint8_t *y = f.data[0], *u = f.data[1], *v = f.data[2], *a = f.data[3];
        const int ys = f.linesize[0], us = f.linesize[1], vs = f.linesize[2], as = f.linesize[3];
        if (p.hasAlpha) {
            // The final 0 in the alpha calls turns premultiplication off, which matches the
            // straight alpha of the Format_ARGB32 image that toImage allocates.
            auto* fn = layout == 444 ? libyuv::I444AlphaToARGBMatrix
                       : layout == 422 ? libyuv::I422AlphaToARGBMatrix : libyuv::I420AlphaToARGBMatrix;
            status = fn(y, ys, u, us, v, vs, a, as, out, stride, m, w, h, 0);
        } else {
            auto* fn = layout == 444 ? libyuv::I444ToARGBMatrix
                       : layout == 422 ? libyuv::I422ToARGBMatrix : libyuv::I420ToARGBMatrix;
            status = fn(y, ys, u, us, v, vs, out, stride, m, w, h);
        }
    } else {
        auto plane = [&f](int i) { return reinterpret_cast<const std::uint16_t*>(f.data[i]); };
        auto samples = [&f](int i) { return f.linesize[i] / 2; }; // strides in samples
        if (p.hasAlpha) {
            auto* fn = layout == 444 ? libyuv::I410AlphaToARGBMatrix
                       : layout == 422 ? libyuv::I210AlphaToARGBMatrix : libyuv::I010AlphaToARGBMatrix;
            status = fn(plane(0), samples(0), plane(1), samples(1), plane(2), samples(2), plane(3), samples(3), out,
                        stride, m, w, h, 0);
        } else {
            auto* fn = layout == 444 ? libyuv::I410ToARGBMatrix
                       : layout == 422 ? libyuv::I210ToARGBMatrix : libyuv::I010ToARGBMatrix;
            status = fn(plane(0), samples(0), plane(1), samples(1), plane(2), samples(2), out, stride, m, w, h);
        }
    }
    // Nothing has to be undone after a refusal: the caller then converts the whole picture again
    // by the other path.
    if (status != 0)
        return false;
    const BlueCorrection& correction = blueCorrection(p.color, p.wide);
    if (!correction.add.empty())
        p.wide ? correctBlue<std::uint16_t>(p, correction, image) : correctBlue<std::uint8_t>(p, correction, image);
    return true;
}

// Both paths write every pixel of the image, so it may arrive uninitialised, but it must already
// have the picture's size and four bytes a pixel.
void convert(const VideoPicture& p, QImage& image) {
    if (convertWithPlaneLibrary(p, image))
        return;
    if (p.wide)
        convertDepth<std::uint16_t>(p, image);
    else
        convertDepth<std::uint8_t>(p, image);
}

// The decoded w x 3h luma as the converter's packed picture, unpacked to BGRA.
QImage unpackMotion(const VideoPicture& p) {
    if (!p.planes || !p.frame)
        return {};
    const AVFrame& f = *p.frame;
    const auto rows = static_cast<std::size_t>(f.height);
    // The planes are described with the coded height, three times the shown one. The chroma row
    // count is rounded up, so 3243 luma rows go with 1622.
    std::vector<ToviPixelBuffer::Plane> planes{
        {f.data[0], static_cast<std::size_t>(f.linesize[0]), rows},
        {f.data[1], static_cast<std::size_t>(f.linesize[1]), (rows + 1) / 2}, // never read
    };
    const auto packed = ToviPixelBuffer::wrap(ToviPixelFormat::biPlanar420FullRange, f.width, f.height,
                                              std::move(planes), nullptr);
    const auto bgra = packed ? p.planes->convert(*packed) : nullptr;
    if (!bgra)
        return {};
    const ToviPixelBuffer::Plane out = bgra->plane(0);
    // A copy: the converter's buffers go back to its pool of eight.
    return QImage(out.data, bgra->width(), bgra->height(), static_cast<qsizetype>(out.bytesPerRow),
                  QImage::Format_RGB32)
        .copy();
}

} // namespace

// The BGRA case returns a QImage sharing its pixels with the picture; Qt copies them when either
// side is written to. An empty planar picture or a failed allocation gives a null image.
QImage PictureConverter::toImage(const VideoPicture& picture) {
    switch (picture.layout) {
    case VideoPicture::Layout::bgra:
        return picture.image;
    case VideoPicture::Layout::motion:
        return unpackMotion(picture);
    case VideoPicture::Layout::planar:
        break;
    }
    if (!picture.frame || picture.size.isEmpty())
        return {};
    QImage image(picture.size, picture.hasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull())
        return {};
    convert(picture, image);
    return image;
}

// Each plane is scaled separately in its own depth, before any colour conversion, so the result
// keeps the pixel format and chroma layout of the source. The source frame is only read.
std::shared_ptr<VideoPicture> PictureConverter::scaled(const VideoPicture& p, QSize size) {
    if (p.layout != VideoPicture::Layout::planar || !p.frame || size.isEmpty())
        return nullptr;
    FramePtr frame(av_frame_alloc());
    if (!frame)
        return nullptr;
    // av_frame_get_buffer works out the plane sizes from format, width and height, so all three
    // must be set before it is called.
    frame->format = p.frame->format;
    frame->width = size.width();
    frame->height = size.height();
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    const int planes = p.hasAlpha ? 4 : 3;
    for (int i = 0; i < planes; ++i) {
        const bool chroma = i == 1 || i == 2;
        // Chroma lengths are rounded up so that an odd edge keeps its sample: a width of 1921 with
        // a shift of 1 gives 961. Luma and alpha keep the full length.
        auto along = [&](int length, int shift) { return chroma ? (length + (1 << shift) - 1) >> shift : length; };
        const int sw = along(p.size.width(), p.chromaShiftX), sh = along(p.size.height(), p.chromaShiftY);
        const int dw = along(size.width(), p.chromaShiftX), dh = along(size.height(), p.chromaShiftY);
        if (p.wide)
            libyuv::ScalePlane_16(reinterpret_cast<const std::uint16_t*>(p.frame->data[i]), p.frame->linesize[i] / 2, sw,
                                  sh, reinterpret_cast<std::uint16_t*>(frame->data[i]), frame->linesize[i] / 2, dw, dh,
                                  libyuv::kFilterBox);
        else
            libyuv::ScalePlane(p.frame->data[i], p.frame->linesize[i], sw, sh, frame->data[i], frame->linesize[i], dw, dh,
                               libyuv::kFilterBox);
    }
    // A new frame carries no colour tags, so they are copied. The picture's own description is
    // passed on as well, so the small picture is converted with the same matrix, range and mapping
    // as the large one.
    frame->color_range = p.frame->color_range;
    frame->colorspace = p.frame->colorspace;
    frame->color_trc = p.frame->color_trc;
    frame->color_primaries = p.frame->color_primaries;
    return VideoPicture::planar(std::move(frame), p.color);
}

// Both sides must shrink: fitting 1920 x 1080 into 1920 x 540 converts the whole picture. The same
// happens when scaling fails, so a caller can receive an image larger than `fit`.
QImage PictureConverter::toImage(const VideoPicture& picture, QSize fit) {
    if (picture.layout == VideoPicture::Layout::planar && !fit.isEmpty() && fit.width() < picture.size.width() &&
        fit.height() < picture.size.height())
        if (const auto small = scaled(picture, fit))
            return toImage(*small);
    return toImage(picture);
}

} // namespace tovi
