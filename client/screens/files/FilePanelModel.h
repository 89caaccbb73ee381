#pragma once

// What the file panel shows of one file channel, and the panel's commands on it: send files or a
// folder, accept an offer into a folder, cancel, write a chat line; the channel's call through
// its own model. The channel owns the transfer; this object only follows its state and remembers
// which offer the person set out to accept, so a folder chosen after that offer went is dropped.
// Names that come from the peer are reduced to one clean line (SafeText) before they are shown.
// It shares the channel and never ends it. Main thread only.

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

#include "screens/files/CallPanelModel.h"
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
    // The channel's identity: a new channel gives the chat a fresh start.
    Q_PROPERTY(QString channelID READ channelID NOTIFY channelChanged)
    Q_PROPERTY(QString peer READ peer NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString itemLine READ itemLine NOTIFY changed)
    Q_PROPERTY(QString entry READ entry NOTIFY changed)
    Q_PROPERTY(bool isFolder READ isFolder NOTIFY changed)
    Q_PROPERTY(QString batchLine READ batchLine NOTIFY changed)
    Q_PROPERTY(QStringList batchNames READ batchNames NOTIFY changed)
    // Each item of the batch: {name, folder}.
    Q_PROPERTY(QVariantList batchItems READ batchItems NOTIFY changed)
    Q_PROPERTY(QString queueLine READ queueLine NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString note READ note NOTIFY changed)
    Q_PROPERTY(bool supportsFolders READ supportsFolders NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool supportsChat READ supportsChat NOTIFY channelChanged)
    Q_PROPERTY(bool filesOnly READ filesOnly NOTIFY channelChanged)
    // The chat lines in order: {id, outgoing, sender, text}.
    Q_PROPERTY(QVariantList messages READ messages NOTIFY messagesChanged)
    // The channel's call, or null where the channel makes none.
    Q_PROPERTY(QObject* call READ call NOTIFY channelChanged)
    // Where the pickers open: the person's home for what to send, their downloads folder (home
    // when there is none) for where an offer goes.
    Q_PROPERTY(QUrl homeFolder READ homeFolder CONSTANT)
    Q_PROPERTY(QUrl downloadsFolder READ downloadsFolder CONSTANT)

public:
    static constexpr const char* cancelNote = "傳輸已取消";
    // The longest name and folder entry shown, in characters.
    static constexpr std::size_t nameLimit = 255;
    static constexpr std::size_t entryLimit = 300;

    explicit FilePanelModel(QObject* parent = nullptr) : QObject(parent) {}
    ~FilePanelModel() override;

    // The channel shown, or none; a new channel starts with a clean error line.
    void setChannel(std::shared_ptr<ToviFileChannel> channel);
    const std::shared_ptr<ToviFileChannel>& channel() const { return channel_; }

    bool present() const { return bool(channel_); }
    QString title() const;
    QString channelID() const;
    QString peer() const;
    QString name() const;
    QString phase() const;
    QString itemLine() const;
    QString entry() const;
    bool isFolder() const;
    QString batchLine() const;
    QStringList batchNames() const;
    QVariantList batchItems() const;
    QString queueLine() const;
    double progress() const;
    QString note() const;
    bool supportsFolders() const;
    QString errorText() const { return errorText_; }
    static QUrl homeFolder();
    static QUrl downloadsFolder();
    bool supportsChat() const { return channel_ && channel_->state().supportsChat; }
    bool filesOnly() const { return channel_ && channel_->state().filesOnly; }
    QVariantList messages() const;
    QObject* call() const { return call_.get(); }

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

    // The chat's rules for a draft: longer than a line may be (UTF-8 bytes, untrimmed), and
    // sendable (not blank and not too long).
    Q_INVOKABLE static bool chatTooLong(const QString& draft);
    Q_INVOKABLE static bool chatSendable(const QString& draft);
    Q_INVOKABLE void sendMessage(const QString& draft);
    // Where each new call's panel finds this device's camera picture.
    void setCameraPreview(std::shared_ptr<CameraPreview> preview) { preview_ = std::move(preview); }
    // The program went to the background: a joined call ends.
    void background();

    // Byte counts as a person reads them ("0 bytes", "196 KB", "1.2 MB"); decimal units.
    static QString byteCount(std::int64_t bytes);

signals:
    void changed();
    // Only when the channel is another one (its identity, capabilities and call).
    void channelChanged();
    void messagesChanged();

private:
    void channelStateChanged();

    std::shared_ptr<ToviFileChannel> channel_;
    // Deleted later: views that still show the old call let go of it first.
    struct Later {
        void operator()(QObject* object) const { object->deleteLater(); }
    };
    std::unique_ptr<CallPanelModel, Later> call_;
    std::shared_ptr<CameraPreview> preview_;
    std::optional<Uuid> choosingOffer_;
    std::optional<Uuid> lastMessage_; // the newest chat line announced
    std::size_t messageCount_ = 0;
    QString errorText_;
};

} // namespace tovi
