#pragma once

// The screen-mirror receiver as a view sees it: its published state as properties, its
// commands as invokables, and the display path it shows the pictures on (a `VideoStream` for
// `HEVCDisplayView`). One per window; main thread only.

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "ToviMirrorReceiver.h"

namespace tovi {

class QtMainScheduler;
class VideoStream;

class MirrorReceiverModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window's session")
    Q_PROPERTY(QString invite READ invite NOTIFY changed)
    Q_PROPERTY(bool picture READ picture NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(bool supportsAudio READ supportsAudio NOTIFY changed)
    Q_PROPERTY(bool playsAudio READ playsAudio WRITE setPlaysAudio NOTIFY changed)
    Q_PROPERTY(bool permitsCameraRecording READ permitsCameraRecording NOTIFY changed)
    Q_PROPERTY(bool recordingCamera READ recordingCamera NOTIFY changed)
    Q_PROPERTY(bool savingCameraMovie READ savingCameraMovie NOTIFY changed)
    Q_PROPERTY(QString movieResult READ movieResult NOTIFY changed)
    Q_PROPERTY(QString sessionID READ sessionID NOTIFY changed)
    Q_PROPERTY(QObject* stream READ streamObject CONSTANT)
    // This device's VPN addresses, for listening.
    Q_PROPERTY(QStringList hosts READ hosts NOTIFY hostsChanged)
    // Where the folder importer opens: the person's videos folder.
    Q_PROPERTY(QUrl moviesFolder READ moviesFolder CONSTANT)

public:
    struct Seams {
        std::function<std::shared_ptr<ToviAudioPlayer>(Scheduler& main)> makePlayer;
        MirrorMovieFactory makeMovie;
        std::shared_ptr<net::NetworkThread> thread;
    };
    // The desktop's sound output and movie writer.
    static Seams desktop();

    explicit MirrorReceiverModel(Seams seams, QObject* parent = nullptr);
    ~MirrorReceiverModel() override;

    QString invite() const;
    bool picture() const { return receiver_->state().picture; }
    QString status() const { return QString::fromStdString(receiver_->state().status); }
    bool active() const { return receiver_->state().active; }
    bool supportsAudio() const { return receiver_->state().supportsAudio; }
    bool playsAudio() const { return receiver_->state().playsAudio; }
    void setPlaysAudio(bool on) { receiver_->setPlaysAudio(on); }
    bool permitsCameraRecording() const { return receiver_->state().permitsCameraRecording; }
    bool recordingCamera() const { return receiver_->state().recordingCamera; }
    bool savingCameraMovie() const { return receiver_->state().savingCameraMovie; }
    QString movieResult() const { return QString::fromStdString(receiver_->state().movieResult); }
    QString sessionID() const { return QString::fromStdString(receiver_->sessionID().string()); }
    QObject* streamObject() const;
    VideoStream& stream() const { return *stream_; }
    QStringList hosts() const { return hosts_; }
    // The newest image still (PNG or JPEG), at most `imageSide` on its longer side; null while
    // the pictures are HEVC.
    QImage still() const { return still_; }
    static constexpr int imageSide = 1280;
    QUrl moviesFolder() const;
    ToviMirrorReceiver& receiver() const { return *receiver_; }

    Q_INVOKABLE void start(const QString& host, bool withAudio);
    Q_INVOKABLE void watch(const QString& code);
    // Ignored unless `session` is still the receiver's run.
    Q_INVOKABLE void recordCamera(const QUrl& folder, const QString& session);
    Q_INVOKABLE void stopRecordingCamera() { receiver_->stopRecordingCamera(); }
    Q_INVOKABLE void stop() { receiver_->stop(""); }
    Q_INVOKABLE void refreshHosts();

Q_SIGNALS:
    void changed();
    void hostsChanged();
    void stillChanged();

private:
    std::unique_ptr<QtMainScheduler> main_;
    std::unique_ptr<VideoStream> stream_;
    std::shared_ptr<ToviMirrorReceiver> receiver_;
    void decodeImage(const Bytes& bytes, const Uuid& session);
    void setStill(QImage image);

    Uuid shownSession_;
    QStringList hosts_;
    QImage still_;
    // Image stills are decoded here, the newest waiting one at a time.
    std::shared_ptr<ThreadScheduler> decoding_;
    struct WaitingImage;
    std::shared_ptr<WaitingImage> waitingImage_;
};

} // namespace tovi
