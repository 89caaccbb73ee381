/*
 * Answers a picker's questions about local folders and keeps no state between calls. Folder URLs
 * pass through folderPath() first, which gives a cleaned absolute path or an empty string. The
 * empty string then leads to an empty result, or to the home folder in existing().
 */
#include "ToviFolders.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformtheme.h>

#include <algorithm>

namespace tovi {

namespace {

// Empty for a URL that is not local, a missing path or a plain file. Cleaning turns /srv/a/../b/
// into /srv/b; parentOf() needs the trailing slash gone, or it would answer the folder itself.
QString folderPath(const QUrl& url) {
    if (!url.isLocalFile()) return {};
    const QFileInfo info(url.toLocalFile());
    return info.isDir() ? QDir::cleanPath(info.absoluteFilePath()) : QString();
}

} // namespace

bool ToviFolders::desktopDialogs() {
    if (QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs)) return false;
    // The theme is reached through Qt's private headers and may be null, which counts as no
    // desktop dialog.
    const auto* theme = QGuiApplicationPrivate::platformTheme();
    return theme && theme->usePlatformNativeDialog(QPlatformTheme::FileDialog);
}

QVariantList ToviFolders::subfolders(const QUrl& folder) {
    const QString path = folderPath(folder);
    if (path.isEmpty()) return {};
    auto entries = QDir(path).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Readable);
    // The app's language orders names, numbers by their value ("a9" before "a10").
    QCollator collator(QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan));
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(entries.begin(), entries.end(),
              [&](const QFileInfo& a, const QFileInfo& b) { return collator.compare(a.fileName(), b.fileName()) < 0; });
    QVariantList out;
    for (const auto& entry : entries)
        out.push_back(QVariantMap{{"name", entry.fileName()}, {"url", QUrl::fromLocalFile(entry.absoluteFilePath())}});
    return out;
}

QUrl ToviFolders::parentOf(const QUrl& folder) {
    const QString path = folderPath(folder);
    if (path.isEmpty() || QDir(path).isRoot()) return {};
    return QUrl::fromLocalFile(QFileInfo(path).absolutePath());
}

QUrl ToviFolders::typed(const QString& text, const QUrl& base) {
    QString path = text.trimmed();
    if (path.isEmpty()) return {};
    if (path.startsWith(QLatin1String("file://"))) path = QUrl(path).toLocalFile();
    else if (path == QLatin1String("~")) path = QDir::homePath();
    else if (path.startsWith(QLatin1String("~/"))) path = QDir::homePath() + path.mid(1);
    // What is still relative needs a base that is an existing folder: "../b" typed in /srv/a
    // becomes /srv/a/../b, which folderPath() below cleans to /srv/b. "~name" is not expanded and
    // is taken as relative too.
    if (QDir::isRelativePath(path)) {
        const QString from = folderPath(base);
        if (from.isEmpty()) return {};
        path = QDir(from).filePath(path);
    }
    const QString found = folderPath(QUrl::fromLocalFile(path));
    return found.isEmpty() ? QUrl() : QUrl::fromLocalFile(found);
}

QUrl ToviFolders::existing(const QUrl& folder) {
    const QString path = folderPath(folder);
    return QUrl::fromLocalFile(path.isEmpty() ? QDir::homePath() : path);
}

QString ToviFolders::shown(const QUrl& folder) {
    const QString path = folderPath(folder);
    const QString home = QDir::cleanPath(QDir::homePath());
    if (path == home) return QStringLiteral("~");
    // The added slash keeps whole names apart: with the home folder /home/a, /home/a/x is shown as
    // ~/x, but /home/ab stays as it is.
    if (path.startsWith(home + QLatin1Char('/'))) return QLatin1Char('~') + path.mid(home.size());
    return path;
}

QQuickItem* ToviFolders::windowItem(QObject* object) {
    for (QObject* at = object; at; at = at->parent()) {
        if (auto* window = qobject_cast<QQuickWindow*>(at)) return window->contentItem();
        // An item that is in no window yet is passed over, and the walk goes on to its owner.
        if (auto* item = qobject_cast<QQuickItem*>(at); item && item->window()) return item->window()->contentItem();
    }
    return nullptr;
}

} // namespace tovi
