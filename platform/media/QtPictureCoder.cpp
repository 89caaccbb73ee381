/*
 * Converts between QImage and the BGRA pictures of the library, and codes them as JPEG. Encoding
 * wraps the pixels in a QImage and writes them to memory; decoding reads the size first, then the
 * picture, shrinks it if needed and ends in toToviImage().
 */
#include "QtPictureCoder.h"

#include <cmath>
#include <cstring>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

namespace tovi {

std::optional<Bytes> QtPictureCoder::jpeg(const ToviImage& image, double quality) {
    if (!image.valid()) return std::nullopt;
    // The view shares the pixels without copying, with rows of exactly four bytes a pixel.
    const QImage view(image.pixels.data(), image.width, image.height, image.width * 4, QImage::Format_ARGB32);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // 0.85 becomes 85, and 1.7 is clamped to 100.
    writer.setQuality(static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100)));
    if (!writer.write(view.convertToFormat(QImage::Format_RGB32))) return std::nullopt;
    return Bytes(out.begin(), out.end());
}

std::optional<ToviImage> QtPictureCoder::thumbnail(ByteView encoded, int maxPixelSize) {
    if (encoded.empty() || maxPixelSize < 1) return std::nullopt;
    // No copy is made, so `encoded` has to stay valid until the function returns.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(encoded.data()),
                                               static_cast<qsizetype>(encoded.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true); // the picture's orientation
    const QSize size = reader.size();
    // A format whose reader cannot tell the size in advance is refused too.
    if (!size.isValid() || size.width() > maxSide || size.height() > maxSide) return std::nullopt;
    QImage image;
    if (!reader.read(&image) || image.isNull()) return std::nullopt;
    // Pictures are only shrunk: with a limit of 200, 4000×3000 becomes 200×150, while 100×80 stays
    // as it is.
    if (std::max(image.width(), image.height()) > maxPixelSize)
        image = image.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return toToviImage(image);
}

ToviImage QtPictureCoder::toToviImage(const QImage& source) {
    ToviImage out;
    if (source.isNull()) return out;
    const QImage image = source.convertToFormat(QImage::Format_ARGB32); // B, G, R, A in memory
    out.width = image.width();
    out.height = image.height();
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 4);
    // Copied row by row because a QImage may have padding after each row, while the result has
    // none.
    for (int y = 0; y < out.height; ++y)
        std::memcpy(out.pixels.data() + static_cast<std::size_t>(y) * out.width * 4, image.constScanLine(y),
                    static_cast<std::size_t>(out.width) * 4);
    return out;
}

} // namespace tovi
