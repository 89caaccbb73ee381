#pragma once

// QML singleton `LegalText`: the notices and licence text shipped in the program's resources
// (":/legal/NOTICE", ":/legal/LICENSE"), read whole each time they are asked for. A file that is
// missing, unreadable or not UTF-8 gives the fallback line, which sends the reader to the web site.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tovi {

class LegalText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QString text(const QString& name) const { return read(name); }

    static QString read(const QString& name, const QString& folder = QStringLiteral(":/legal"));
    static QString fallback();
};

} // namespace tovi
