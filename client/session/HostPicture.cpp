#include "session/HostPicture.h"

#include <QBuffer>
#include <QImageReader>

#include "tovi/core/PictureStructure.h"

namespace tovi {

std::optional<QImage> decodeHostPicture(ByteView bytes, const HostPictureRule& rule) {
    // The format by signature, never by what a decoder guesses.
    const auto kind = PictureStructure::formatOf(bytes);
    if (!kind)
        return std::nullopt;
    const bool png = *kind == PictureStructure::Format::png;
    if (!(rule.formats & (png ? HostPictureRule::png : HostPictureRule::jpeg)))
        return std::nullopt;
    // Before any decoder allocates: the structure holds what it declares.
    auto checked = PictureStructure::decodable(bytes);
    const auto size = PictureStructure::declaredSize(bytes);
    if (!checked || !size || size->first > std::uint32_t(rule.largest.width()) ||
        size->second > std::uint32_t(rule.largest.height()))
        return std::nullopt;
    const char* format = png ? "png" : "jpeg";
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(checked->data()),
                                              static_cast<qsizetype>(checked->size()));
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
