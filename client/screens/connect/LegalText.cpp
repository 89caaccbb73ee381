/*
 * Reads a whole text by its bare name and falls back to one fixed line at the first failure, so
 * the caller gets either the complete text or that line, with no error to handle.
 */
#include "screens/connect/LegalText.h"

#include <QFile>
#include <QStringDecoder>

#include "screens/connect/OrrelLinks.h"

namespace tovi {

QString LegalText::fallback() { return QStringLiteral("授權文件暫時無法讀取。請至 ") + OrrelLinks::siteHost() + QStringLiteral(" 查看。"); }

QString LegalText::read(const QString& name, const QString& folder) {
    // Exactly the name given: no extension, nothing outside the folder.
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'.')) return fallback();
    QFile file(folder + u'/' + name);
    if (!file.open(QIODevice::ReadOnly)) return fallback();
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return fallback();
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder converts only when its result becomes a QString, so hasError has an answer only
    // after this line.
    QString text = decode(bytes);
    if (decode.hasError()) return fallback();
    return text;
}

} // namespace tovi
