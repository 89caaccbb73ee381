/*
 * Exposes the text functions to QML bindings; the methods are const and stateless, so a binding
 * reruns one only when properties it reads change, and the CONSTANT note needs no notify signal.
 */
#pragma once

// QML singleton `ToviWords`: display-text translation for the screens.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tovi {

class ToviWordsQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ToviWords)
    QML_SINGLETON
    Q_PROPERTY(QString fastLinkNote READ fastLinkNote CONSTANT)

public:
    using QObject::QObject;

    QString fastLinkNote() const;
    Q_INVOKABLE QString text(const QString& english) const;
    Q_INVOKABLE QString quality(double bitrate, bool shortForm) const;
    Q_INVOKABLE QString route(const QString& phrase) const;
};

} // namespace tovi
