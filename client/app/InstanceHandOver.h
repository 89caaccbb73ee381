#pragma once

// One running instance per user and settings file: a second start hands its opened links and
// shortcut files to the running one over a local socket in the user's private runtime folder and
// ends; the first start listens there. A start with a settings file of its own (a test, the demo)
// is a separate instance from the person's. A lock file beside the socket keeps two starts at the
// same moment from both becoming the instance.

#include <QList>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>
#include <variant>

#include "app/InstanceMessage.h"

namespace tovi {

class InstanceHandOver : public QObject {
    Q_OBJECT
public:
    // Limits on what a peer may send: the whole message, and the links in it.
    static constexpr qint64 messageLimit = 64 * 1024;
    static constexpr int urlLimit = InstanceMessage::urlLimit;

    struct HandedOver {};
    struct Failed {
        QString text;
    };
    using Claim = std::variant<std::unique_ptr<InstanceHandOver>, HandedOver, Failed>;

    // $XDG_RUNTIME_DIR, else Qt's runtime location.
    static QString defaultRuntimeFolder();
    // `profile`: the absolute path of the settings file a start was given, empty for the person's own.
    static QString socketPath(const QString& runtimeFolder, const QString& profile = {});

    // Hands `urls` to the running instance of the same profile (HandedOver), or becomes that
    // instance (the listener; the caller opens its own `urls`), or fails: the folder cannot be
    // made, or an instance is there but did not take the links.
    static Claim claim(const QString& runtimeFolder, const QList<QUrl>& urls, const QString& profile = {});

    ~InstanceHandOver() override;

signals:
    // A link or shortcut file handed over by a later start, in the order it sent them.
    void opened(const QUrl& url);
    // A later start reached this instance, after the links it handed over (if any): the program
    // comes forward, as the person asked for it again.
    void reached();

private:
    explicit InstanceHandOver(QObject* parent = nullptr);
    void accept();

    QLocalServer server_;
};

} // namespace tovi
