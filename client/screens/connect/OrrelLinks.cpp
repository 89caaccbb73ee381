/*
 * Wraps the build's link settings as Qt values; each macro must expand to a string literal, as
 * QStringLiteral takes nothing else.
 */
#include "screens/connect/OrrelLinks.h"

#include "OrrelLinksConfig.h"

namespace tovi {

QUrl OrrelLinks::download() { return QUrl(QStringLiteral(TOVI_LINK_DOWNLOAD)); }
QUrl OrrelLinks::support() { return QUrl(QStringLiteral(TOVI_LINK_SUPPORT)); }
QUrl OrrelLinks::privacy() { return QUrl(QStringLiteral(TOVI_LINK_PRIVACY)); }
QString OrrelLinks::supportAddress() { return QStringLiteral(TOVI_LINK_SUPPORT_MAIL); }
QUrl OrrelLinks::supportEmail() {
    // Strict parsing repairs nothing, so the subject's space is already written as %20.
    return QUrl(QStringLiteral("mailto:") + supportAddress() + QStringLiteral("?subject=Velnor%20Tovi"), QUrl::StrictMode);
}
QString OrrelLinks::siteHost() { return QStringLiteral(TOVI_LINK_SITE); }
QUrl OrrelLinks::licence() { return QUrl(QStringLiteral(TOVI_LINK_LICENCE)); }

} // namespace tovi
