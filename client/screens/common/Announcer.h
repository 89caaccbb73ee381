#pragma once

// QML singleton `Announcer`: hands a changed line to assistive technology to be spoken. Qt 6.4
// has no announcement event, so the line's own item (an alert whose accessible name is the line)
// raises an alert event while accessibility is active. The lines posted last are kept, newest
// last, so tests can read what would have been spoken. Main thread only.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <deque>

namespace tovi {

class Announcer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE void post(QObject* item, const QString& text);

    static const std::deque<QString>& posted();
    static void forgetPosted();
};

} // namespace tovi
