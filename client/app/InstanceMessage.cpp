#include "app/InstanceMessage.h"

#include "connect/store/OpenedURL.h"

namespace tovi::InstanceMessage {

QByteArray encode(const QList<QUrl>& urls) {
    QByteArray out(greeting);
    // The decoded text keeps what the encoded form folds together (a "#" inside the fragment and
    // "%23" read back alike), so the instance builds the very URL this start made; control
    // characters, and with them line ends, stay encoded in it.
    for (const auto& url : urls) out += url.toString(QUrl::PrettyDecoded).toUtf8() + '\n';
    return out + '\n';
}

std::optional<QList<QUrl>> parse(const QByteArray& bytes) {
    constexpr auto start = qsizetype(sizeof(greeting) - 1);
    if (!bytes.startsWith(greeting)) return std::nullopt;
    const auto end = bytes.indexOf("\n\n", start - 1); // the greeting's line end may begin the blank line
    if (end < 0) return std::nullopt;
    QList<QUrl> urls;
    const auto body = end < start ? QByteArray() : bytes.mid(start, end - start);
    for (const auto& line : body.split('\n')) {
        if (line.isEmpty() || urls.size() >= urlLimit) continue;
        const QUrl url(QString::fromUtf8(line), QUrl::TolerantMode);
        if (OpenedURL::kind(url) != OpenedURL::Kind::other) urls.push_back(url);
    }
    return urls;
}

} // namespace tovi::InstanceMessage
