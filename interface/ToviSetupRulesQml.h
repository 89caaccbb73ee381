#pragma once

// QML singleton `ToviSetupRules`: the VPN setup guide's links, texts and checks.

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace tovi {

class ToviSetupRulesQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ToviSetupRules)
    QML_SINGLETON
    Q_PROPERTY(QUrl signup READ signup CONSTANT)
    Q_PROPERTY(QUrl pricing READ pricing CONSTANT)
    Q_PROPERTY(QUrl iOSDownload READ iOSDownload CONSTANT)
    Q_PROPERTY(QUrl macDownload READ macDownload CONSTANT)
    Q_PROPERTY(QUrl controllerDownload READ controllerDownload CONSTANT)
    Q_PROPERTY(QUrl instructions READ instructions CONSTANT)
    Q_PROPERTY(QUrl onDemand READ onDemand CONSTANT)
    Q_PROPERTY(QString addressHint READ addressHint CONSTANT)
    Q_PROPERTY(QString noConnection READ noConnection CONSTANT)

public:
    using QObject::QObject;

    QUrl signup() const;
    QUrl pricing() const;
    QUrl iOSDownload() const;
    QUrl macDownload() const;
    QUrl controllerDownload() const;
    QUrl instructions() const;
    QUrl onDemand() const;
    QString addressHint() const;
    QString noConnection() const;

    // The address text to dial (brackets and port as typed), or "" when it is no VPN address.
    Q_INVOKABLE QString tailAddress(const QString& typed) const;
    Q_INVOKABLE QString codeDigits(const QString& typed) const;
    Q_INVOKABLE bool canPair(const QString& address, const QString& code) const;
};

} // namespace tovi
