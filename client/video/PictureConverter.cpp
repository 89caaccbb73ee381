#include "video/PictureConverter.h"

#include "tovi/color/ToviColorPlanes.h"
#include "tovi/color/ToviPixelBuffer.h"

#include <algorithm>
#include <cmath>
#include <vector>


namespace tovi {

namespace {

// Any planar layout and depth, with tone mapping: per pixel, through the shader's own steps.
// (The whole-plane routines of the plane library round saturated blue down by up to 15 levels,
// so they are not used here.)
template <typename Sample, bool mapped, bool alpha>
void convertRows(const VideoPicture& p, QImage& image) {
    const AVFrame& f = *p.frame;
    const double storageMaximum = sizeof(Sample) == 2 ? 65535.0 : 255.0;
    const ColorMatrix m = yuvToRgb(p.color, p.depth, storageMaximum);
    const float unit = static_cast<float>(1.0 / storageMaximum);
    const float alphaScale = static_cast<float>(255.0 / (std::ldexp(1.0, p.depth) - 1.0));
    auto row = [&f](int plane, int y) {
        return reinterpret_cast<const Sample*>(f.data[plane] + static_cast<std::ptrdiff_t>(y) * f.linesize[plane]);
    };
    auto byte = [](float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    const int sx = p.chromaShiftX;
    for (int y = 0; y < p.size.height(); ++y) {
        const Sample* ys = row(0, y);
        const Sample* cbs = row(1, y >> p.chromaShiftY);
        const Sample* crs = row(2, y >> p.chromaShiftY);
        const Sample* as = alpha ? row(3, y) : nullptr;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < p.size.width(); ++x) {
            const float yv = ys[x] * unit, cb = cbs[x >> sx] * unit, cr = crs[x >> sx] * unit;
            std::array<float, 3> rgb{m[0] * yv + m[1] * cb + m[2] * cr + m[3], m[4] * yv + m[5] * cb + m[6] * cr + m[7],
                                     m[8] * yv + m[9] * cb + m[10] * cr + m[11]};
            if constexpr (mapped)
                rgb = mapToDisplay(p.color, rgb);
            const int a = alpha ? std::clamp(static_cast<int>(as[x] * alphaScale + 0.5f), 0, 255) : 255;
            out[x] = qRgba(byte(rgb[0]), byte(rgb[1]), byte(rgb[2]), a);
        }
    }
}

template <typename Sample>
void convertDepth(const VideoPicture& p, QImage& image) {
    const bool mapped = needsDisplayMapping(p.color);
    if (p.hasAlpha)
        mapped ? convertRows<Sample, true, true>(p, image) : convertRows<Sample, false, true>(p, image);
    else
        mapped ? convertRows<Sample, true, false>(p, image) : convertRows<Sample, false, false>(p, image);
}

void convert(const VideoPicture& p, QImage& image) {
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

} // namespace tovi
