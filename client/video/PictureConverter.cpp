#include "video/PictureConverter.h"

#include "tovi/ToviColorPlanes.h"
#include "tovi/ToviPixelBuffer.h"

#include <algorithm>
#include <cmath>
#include <vector>


namespace tovi {

namespace {

// Any planar layout and depth, with tone mapping: per pixel, through the shader's own steps.
// (The whole-plane routines of the plane library round saturated blue down by up to 15 levels,
// so they are not used here.)
void convert(const VideoPicture& p, QImage& image) {
    const AVFrame& f = *p.frame;
    const double storageMaximum = p.wide ? 65535.0 : 255.0;
    const ColorMatrix m = yuvToRgb(p.color, p.depth, storageMaximum);
    const float alphaScale = static_cast<float>(storageMaximum / (std::ldexp(1.0, p.depth) - 1.0));
    auto sample = [&](int plane, int x, int y) -> float {
        const std::uint8_t* row = f.data[plane] + static_cast<std::ptrdiff_t>(y) * f.linesize[plane];
        if (p.wide)
            return static_cast<float>(reinterpret_cast<const std::uint16_t*>(row)[x] / storageMaximum);
        return static_cast<float>(row[x] / storageMaximum);
    };
    for (int y = 0; y < p.size.height(); ++y) {
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        const int cy = y >> p.chromaShiftY;
        for (int x = 0; x < p.size.width(); ++x) {
            const int cx = x >> p.chromaShiftX;
            const float yv = sample(0, x, y), cb = sample(1, cx, cy), cr = sample(2, cx, cy);
            std::array<float, 3> rgb{};
            for (std::size_t i = 0; i < 3; ++i)
                rgb[i] = m[4 * i] * yv + m[4 * i + 1] * cb + m[4 * i + 2] * cr + m[4 * i + 3];
            rgb = mapToDisplay(p.color, rgb);
            const float a = p.hasAlpha ? std::clamp(sample(3, x, y) * alphaScale, 0.0f, 1.0f) : 1.0f;
            auto byte = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
            out[x] = qRgba(byte(rgb[0]), byte(rgb[1]), byte(rgb[2]), byte(a));
        }
    }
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
