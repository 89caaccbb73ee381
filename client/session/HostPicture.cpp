#include "session/HostPicture.h"

#include <QBuffer>
#include <QImageReader>

namespace tovi {

namespace {

// The format the bytes begin with, by signature, never by what a decoder guesses.
const char* formatOf(ByteView bytes) {
    static constexpr std::uint8_t pngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() >= sizeof pngSignature && std::equal(std::begin(pngSignature), std::end(pngSignature), bytes.begin()))
        return "png";
    if (bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff)
        return "jpeg";
    return nullptr;
}

} // namespace

std::optional<QImage> decodeHostPicture(ByteView bytes, const HostPictureRule& rule) {
    const char* format = formatOf(bytes);
    if (!format)
        return std::nullopt;
    const bool png = format[0] == 'p';
    if (!(rule.formats & (png ? HostPictureRule::png : HostPictureRule::jpeg)))
        return std::nullopt;
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    reader.setAllocationLimit(hostPictureAllocationLimit);
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.isEmpty() || declared.width() > rule.largest.width() ||
        declared.height() > rule.largest.height())
        return std::nullopt;
    QImage image = reader.read();
    // A decoder that finds another size than the header declared is not believed either.
    if (image.isNull() || image.size() != declared)
        return std::nullopt;
    return image;
}

} // namespace tovi
