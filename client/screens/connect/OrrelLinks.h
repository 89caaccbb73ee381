#pragma once

// The program's fixed outside links (settings of the build): the Mac program's download page, the
// support and privacy pages, the support mailbox, the product's web site and the licence page.
// QML singleton `OrrelLinks`.

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace tovi {

class OrrelLinks : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QUrl download READ download CONSTANT)
    Q_PROPERTY(QUrl support READ support CONSTANT)
    Q_PROPERTY(QUrl privacy READ privacy CONSTANT)
    Q_PROPERTY(QUrl supportEmail READ supportEmail CONSTANT)
    Q_PROPERTY(QString supportAddress READ supportAddress CONSTANT)
    Q_PROPERTY(QUrl licence READ licence CONSTANT)
public:
    using QObject::QObject;
    static QUrl download();
    static QUrl support();
    static QUrl privacy();
    // mailto: the support address, the subject naming the product ("Velnor%20Tovi").
    static QUrl supportEmail();
    static QString supportAddress();
    // The host name of the product's web site.
    static QString siteHost();
    // The public text of the Apache License 2.0 on its publisher's site.
    static QUrl licence();
};

} // namespace tovi
