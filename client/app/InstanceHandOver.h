#pragma once

// One running instance per user: a second start hands its opened links and shortcut files to the
// running one over a local socket in the user's private runtime folder and ends; the first start
// listens there. A lock file beside the socket keeps two starts at the same moment from both
// becoming the instance.

#include <QList>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>
#include <variant>

namespace tovi {

class InstanceHandOver : public QObject {
    Q_OBJECT
public:
    // Limits on what a peer may send: the whole message, and the links in it.
    static constexpr qint64 messageLimit = 64 * 1024;
    static constexpr int urlLimit = 32;

    struct HandedOver {};
    struct Failed {
        QString text;
    };
    using Claim = std::variant<std::unique_ptr<InstanceHandOver>, HandedOver, Failed>;

    // $XDG_RUNTIME_DIR, else Qt's runtime location.
    static QString defaultRuntimeFolder();
    static QString socketPath(const QString& runtimeFolder);

    // Hands `urls` to the running instance (HandedOver), or becomes the instance (the listener; the
    // caller opens its own `urls`), or fails: the folder cannot be made, or an instance is there
    // but did not take the links.
    static Claim claim(const QString& runtimeFolder, const QList<QUrl>& urls);

    ~InstanceHandOver() override;

signals:
    // A link or shortcut file handed over by a later start, in the order it sent them.
    void opened(const QUrl& url);

private:
    explicit InstanceHandOver(QObject* parent = nullptr);
    void accept();

    QLocalServer server_;
};

} // namespace tovi
