/*
 * Turns picture bytes into a clipboard-image payload within a byte limit. payloadFor() first makes
 * sure the bytes decode, then tries them unchanged as PNG or JPEG, and last redraws them at
 * redrawSize() and saves JPEGs of falling quality until one fits.
 */
#include "clipboard/ClipboardPicture.h"

#include <algorithm>
#include <cmath>

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include "tovi/color/ToviClipboardImage.h"

namespace tovi::ClipboardPicture {

using ToviClipboardImage::Format;

QSize redrawSize(QSize size) {
    const int longer = std::max(size.width(), size.height());
    if (longer <= longestSide) return size;
    // For 4000 x 3000 the scale is 0.512, giving 2048 x 1536; for 10000 x 2 the short side comes
    // to 0.41, rounds to 0 and is raised to 1.
    const double scale = double(longestSide) / longer;
    // A very thin picture keeps a line of one pixel rather than vanishing.
    const auto side = [scale](int length) { return std::max(1, int(std::lround(length * scale))); };
    return {side(size.width()), side(size.height())};
}

Result payloadFor(ByteView bytes, std::size_t maxBytes) {
    const QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    const auto image = QImage::fromData(data);
    // A default Result carries the undecodable outcome.
    if (image.isNull()) return {};
    for (const auto format : {Format::png, Format::jpeg}) {
        if (!ToviClipboardImage::isValidImageBytes(bytes, format)) continue;
        // When encode() declines the file as it is, the picture goes on to the redraw.
        if (auto payload = ToviClipboardImage::encode(format, bytes, maxBytes)) return {Outcome::payload, std::move(*payload)};
    }
    const auto size = redrawSize(image.size());
    // Drawn over white, filling the whole area: JPEG has no transparency.
    QImage canvas(size, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint(0, 0), size), image);
    }
    for (const double quality : qualities) {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        if (!canvas.save(&buffer, "JPEG", int(std::lround(quality * 100)))) continue;
        const Bytes file(jpeg.begin(), jpeg.end());
        if (auto payload = ToviClipboardImage::encode(Format::jpeg, file, maxBytes)) return {Outcome::payload, std::move(*payload)};
    }
    return {Outcome::tooBig, {}};
}

} // namespace tovi::ClipboardPicture
