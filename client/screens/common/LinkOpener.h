#pragma once

// QML singleton `LinkOpener`: opens an outside page (a web page, a mail link) with the desktop's
// own handler. Tests put a handler of their own in its place, so nothing leaves the machine.

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tovi {

class LinkOpener : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE void open(const QUrl& url) const;

    // Replaces the desktop's handler for the whole process; an empty one restores it.
    static void setHandler(std::function<void(const QUrl&)> handler);
};

} // namespace tovi
