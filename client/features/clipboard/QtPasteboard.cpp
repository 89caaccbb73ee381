/*
 * Backs the device clipboard with Qt's, counting changes so a caller can tell whether the contents
 * moved on. Changes reported by Qt pass through changed(), while the two write methods silence
 * that path with writing_ and add one count themselves. They also remember that count in written_
 * and start the expiry timer, which clears the clipboard only if the count still matches when it
 * fires. Reads go straight to the clipboard and keep no copy.
 */
#include "clipboard/QtPasteboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

namespace tovi {

namespace {

constexpr auto mode = QClipboard::Clipboard;

const char* mimeType(ToviClipboardImage::Format format) {
    return format == ToviClipboardImage::Format::jpeg ? "image/jpeg" : "image/png";
}

Bytes toBytes(const QByteArray& data) { return Bytes(data.begin(), data.end()); }

} // namespace

QtPasteboard::QtPasteboard(QObject* parent)
    : QObject(parent), clipboard_(QGuiApplication::clipboard()), changeCount_(QDateTime::currentMSecsSinceEpoch()) {
    // One shot, since each write schedules its own removal and nothing should be cleared again
    // afterwards.
    expiry_.setSingleShot(true);
    connect(&expiry_, &QTimer::timeout, this, [this] {
        // Only what this app wrote, and only while nothing replaced it.
        if (changeCount_ == written_ && clipboard_->ownsClipboard()) clipboard_->clear(mode);
    });
    connect(clipboard_, &QClipboard::changed, this, [this](QClipboard::Mode changedMode) {
        if (changedMode == mode) changed();
    });
}

void QtPasteboard::changed() {
    // Signals raised while this object is inside setMimeData are ignored, because the write adds
    // its own single count afterwards. Counting both would leave written_ wrong.
    if (writing_) return;
    ++changeCount_;
    // Qt also reports this app's own ownership; only another program's copy counts as elsewhere.
    if (!clipboard_->ownsClipboard()) changedElsewhere();
}

bool QtPasteboard::hasStrings() const {
    const auto* data = clipboard_->mimeData(mode);
    return data && data->hasText() && !data->text().isEmpty();
}

bool QtPasteboard::hasImages() const {
    const auto* data = clipboard_->mimeData(mode);
    if (!data) return false;
    return data->hasImage() || data->hasFormat("image/png") || data->hasFormat("image/jpeg");
}

std::vector<std::string> QtPasteboard::strings() const {
    const auto text = clipboard_->text(mode);
    if (text.isEmpty()) return {};
    return {text.toStdString()};
}

std::optional<Bytes> QtPasteboard::imageBytes() const {
    const auto* data = clipboard_->mimeData(mode);
    if (!data) return std::nullopt;
    // The file as offered, when it is one the Mac takes as is.
    for (const auto format : {ToviClipboardImage::Format::png, ToviClipboardImage::Format::jpeg}) {
        if (!data->hasFormat(mimeType(format))) continue;
        auto bytes = toBytes(data->data(mimeType(format)));
        // Bytes that fail validation don't end the search: a bad PNG still lets the JPEG be tried,
        // and after that the decoded picture below.
        if (ToviClipboardImage::isValidImageBytes(bytes, format)) return bytes;
    }
    if (!data->hasImage()) return std::nullopt;
    const auto image = qvariant_cast<QImage>(data->imageData());
    if (image.isNull()) return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return std::nullopt;
    return toBytes(png);
}

void QtPasteboard::writeText(const std::string& text, double lifetime) {
    auto* data = new QMimeData;
    data->setText(QString::fromStdString(text));
    writing_ = true;
    clipboard_->setMimeData(data, mode);
    writing_ = false;
    // The two counts stay equal until the next change. If a write makes both 1001 and another copy
    // raises changeCount_ to 1002, the expiry finds them different and leaves the newer contents
    // alone.
    written_ = ++changeCount_;
    expireAfter(lifetime);
}

void QtPasteboard::writeImage(const ToviClipboardImage::Image& image, double lifetime) {
    auto* data = new QMimeData;
    const QByteArray bytes(reinterpret_cast<const char*>(image.data.data()), static_cast<qsizetype>(image.data.size()));
    data->setData(mimeType(image.format), bytes);
    // Decoded too, so programs that ask for another picture format get one.
    const auto decoded = QImage::fromData(bytes);
    if (!decoded.isNull()) data->setImageData(decoded);
    writing_ = true;
    clipboard_->setMimeData(data, mode);
    writing_ = false;
    written_ = ++changeCount_;
    expireAfter(lifetime);
}

void QtPasteboard::expireAfter(double lifetime) {
    // Starting a running timer restarts it, so a second write gets its full lifetime instead of
    // the rest of the first one's. The lifetime is in seconds and the timer in milliseconds: 600
    // becomes 600000.
    expiry_.start(static_cast<int>(lifetime * 1000));
}

} // namespace tovi
