// Text the desktop hands the program (an argument, an opened URL) into the opened-URL rules: an
// argument it takes is a link or a shortcut file, and a URL's kind never changes on a round trip.
#include <cstdint>

#include "connect/store/OpenedURL.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovi;
    const auto text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto url = OpenedURL::fromArgument(text, QStringLiteral("/tmp")))
        if (OpenedURL::kind(*url) == OpenedURL::Kind::other) __builtin_trap();
    const QUrl url = QUrl::fromEncoded(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), QUrl::StrictMode);
    const auto kind = OpenedURL::kind(url);
    if (url.isValid() && OpenedURL::kind(QUrl::fromEncoded(url.toEncoded(), QUrl::StrictMode)) != kind) __builtin_trap();
    return 0;
}
