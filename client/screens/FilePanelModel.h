#pragma once

// What the file panel shows of one file channel, and the panel's commands on it: send files or a
// folder, accept an offer into a folder, cancel. The channel owns the transfer; this object only
// follows its state and remembers which offer the person set out to accept, so a folder chosen
// after that offer went is dropped. It shares the channel and never ends it. Main thread only.

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

#include "tovi/core/Uuid.h"
#include "tovi/files/ToviFileChannel.h"

namespace tovi {

class FilePanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window's session")
    Q_PROPERTY(bool present READ present NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // "idle", "offered", "waiting", "sending", "receiving" or "awaitingNextItem".
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(QString itemLine READ itemLine NOTIFY changed)
    Q_PROPERTY(QString entry READ entry NOTIFY changed)
    Q_PROPERTY(bool isFolder READ isFolder NOTIFY changed)
    Q_PROPERTY(QString batchLine READ batchLine NOTIFY changed)
    Q_PROPERTY(QStringList batchNames READ batchNames NOTIFY changed)
    Q_PROPERTY(QString queueLine READ queueLine NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString note READ note NOTIFY changed)
    Q_PROPERTY(bool supportsFolders READ supportsFolders NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)

public:
    static constexpr const char* cancelNote = "傳輸已取消";

    explicit FilePanelModel(QObject* parent = nullptr) : QObject(parent) {}
    ~FilePanelModel() override;

    // The channel shown, or none; a new channel starts with a clean error line.
    void setChannel(std::shared_ptr<ToviFileChannel> channel);
    const std::shared_ptr<ToviFileChannel>& channel() const { return channel_; }

    bool present() const { return bool(channel_); }
    QString title() const;
    QString phase() const;
    QString itemLine() const;
    QString entry() const;
    bool isFolder() const;
    QString batchLine() const;
    QStringList batchNames() const;
    QString queueLine() const;
    double progress() const;
    QString note() const;
    bool supportsFolders() const;
    QString errorText() const { return errorText_; }

    // The picker gave these items to send (in its order).
    Q_INVOKABLE void offer(const QList<QUrl>& items);
    // The person set out to accept the pending offer: the picker for its folder opens next.
    Q_INVOKABLE void beginAccept();
    // The folder the picker gave: used only for the offer beginAccept saw, while it still waits.
    Q_INVOKABLE void acceptInto(const QUrl& folder);
    Q_INVOKABLE void cancel();
    // The picker failed; its text stays until the next send or accept.
    Q_INVOKABLE void pickerFailed(const QString& text);
    Q_INVOKABLE void clearError();

    // Byte counts as a person reads them ("0 bytes", "196 KB", "1.2 MB"); decimal units.
    static QString byteCount(std::int64_t bytes);

signals:
    void changed();

private:
    std::shared_ptr<ToviFileChannel> channel_;
    std::optional<Uuid> choosingOffer_;
    QString errorText_;
};

} // namespace tovi
