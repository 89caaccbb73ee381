#pragma once

// QML singleton `ToviFolders`: what the kit's folder picker reads of this computer's folders. It
// says whether the desktop offers its own folder dialog, lists a folder's folders, finds a folder's
// parent and reads a typed path. Every answer is a local folder that exists, or nothing.

#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace tovi {

class ToviFolders : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // The platform theme shows the desktop's own file dialogs (a GTK desktop's, the portal's).
    Q_INVOKABLE static bool desktopDialogs();
    // The folders inside `folder`, hidden ones left out, by name as a file browser sorts them:
    // a list of {name, url}. Empty for a folder that cannot be read.
    Q_INVOKABLE static QVariantList subfolders(const QUrl& folder);
    // The folder holding `folder`; nothing at the root.
    Q_INVOKABLE static QUrl parentOf(const QUrl& folder);
    // A typed path ("~" for the home folder, relative to `base`) when it names an existing
    // folder; nothing otherwise.
    Q_INVOKABLE static QUrl typed(const QString& text, const QUrl& base);
    // An existing local folder: itself; anything else: the home folder.
    Q_INVOKABLE static QUrl existing(const QUrl& folder);
    // The folder's path as a person reads it, the home folder as "~".
    Q_INVOKABLE static QString shown(const QUrl& folder);
    // The content item of the window `object` belongs to (through its owners), for a picker that
    // is no item itself to open its sheet over; none outside a window.
    Q_INVOKABLE static QQuickItem* windowItem(QObject* object);
};

} // namespace tovi
