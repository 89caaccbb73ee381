/*
 * Sorts URLs into links, shortcut files and the rest, and turns command-line arguments into URLs
 * that pass the same test. The checks look at the text alone, so a shortcut file need not exist to
 * be accepted.
 */
#include "connect/store/OpenedURL.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace tovi::OpenedURL {

Kind kind(const QUrl& url) {
    if (!url.isValid()) return Kind::other;
    const QString urlScheme = url.scheme().toLower();
    if (urlScheme == QLatin1String(scheme)) return Kind::link;
    if (url.isLocalFile() && QFileInfo(url.toLocalFile()).suffix().toLower() == QLatin1String(fileExtension)) {
        return Kind::shortcutFile;
    }
    return Kind::other;
}

std::optional<QUrl> fromArgument(const QString& argument, const QString& folder) {
    if (argument.isEmpty() || argument.startsWith(QLatin1Char('-'))) return std::nullopt;
    QUrl url;
    static const QRegularExpression hasScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    if (hasScheme.match(argument).hasMatch()) {
        url = QUrl(argument, QUrl::StrictMode);
    } else {
        // With `folder` "/home/u", "a/../b.velnortovi" becomes the file URL of
        // "/home/u/b.velnortovi"; a path that is already absolute does not use `folder`.
        url = QUrl::fromLocalFile(QDir::cleanPath(QDir(folder).absoluteFilePath(argument)));
    }
    if (kind(url) == Kind::other) return std::nullopt;
    return url;
}

QList<QUrl> fromArguments(const QStringList& arguments, const QString& folder) {
    QList<QUrl> urls;
    for (const auto& argument : arguments) {
        if (auto url = fromArgument(argument, folder)) urls.push_back(*url);
    }
    return urls;
}

} // namespace tovi::OpenedURL
