#pragma once

// What the call panel shows of one file channel's call, and the panel's commands on it: invite
// or accept, end, switch the microphone and the camera, record the peer's camera. The call owns
// every state that matters; this object follows it and remembers which call the person asked to
// record, so a folder chosen after that call was left or restarted records nothing. Main thread.

#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

#include "CameraPreview.h"
#include "tovi/core/Uuid.h"
#include "tovi/media/ToviCall.h"

namespace tovi {

class CallPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the file panel's model")
    Q_PROPERTY(bool joined READ joined NOTIFY changed)
    Q_PROPERTY(bool peerJoined READ peerJoined NOTIFY changed)
    Q_PROPERTY(bool connected READ connected NOTIFY changed)
    Q_PROPERTY(bool mic READ mic NOTIFY changed)
    Q_PROPERTY(bool camera READ camera NOTIFY changed)
    Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY changed)
    Q_PROPERTY(QImage picture READ picture NOTIFY pictureChanged)
    // What this device's camera takes, while it is shared.
    Q_PROPERTY(bool hasPreview READ hasPreview NOTIFY previewChanged)
    Q_PROPERTY(QImage preview READ preview NOTIFY previewChanged)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    Q_PROPERTY(bool supportsCameraRecording READ supportsCameraRecording NOTIFY changed)
    Q_PROPERTY(bool recordingCamera READ recordingCamera NOTIFY changed)
    Q_PROPERTY(bool peerRecordingCamera READ peerRecordingCamera NOTIFY changed)
    Q_PROPERTY(bool savingCameraMovie READ savingCameraMovie NOTIFY changed)
    Q_PROPERTY(QString cameraMovieName READ cameraMovieName NOTIFY changed)
    // Where the camera movie's folder picker opens: the person's videos folder, else home.
    Q_PROPERTY(QUrl moviesFolder READ moviesFolder CONSTANT)

public:
    // `preview`: this device's camera as the call takes it; none: no preview.
    explicit CallPanelModel(std::shared_ptr<ToviCall> call, std::shared_ptr<CameraPreview> preview = nullptr,
                            QObject* parent = nullptr);
    ~CallPanelModel() override;

    bool joined() const { return state().joined; }
    bool peerJoined() const { return state().peerJoined; }
    bool connected() const { return call_->connected(); }
    bool mic() const { return state().mic; }
    bool camera() const { return state().camera; }
    bool hasPicture() const { return !picture_.isNull(); }
    QImage picture() const { return picture_; }
    bool hasPreview() const { return state().camera && !preview_.isNull(); }
    QImage preview() const { return hasPreview() ? preview_ : QImage(); }
    QString problem() const { return QString::fromStdString(state().problem); }
    bool supportsCameraRecording() const { return state().supportsCameraRecording; }
    bool recordingCamera() const { return state().recordingCamera; }
    bool peerRecordingCamera() const { return state().peerRecordingCamera; }
    bool savingCameraMovie() const { return state().savingCameraMovie; }
    QString cameraMovieName() const { return QString::fromStdString(state().cameraMovieName); }
    static QUrl moviesFolder();

    Q_INVOKABLE void join() { call_->join(); }
    Q_INVOKABLE void leave() { call_->leave(); }
    // The program went to the background: a joined call ends.
    Q_INVOKABLE void leaveIfJoined();
    // A panel showing this call came or went. When the last one goes, a joined call ends, unless
    // another shows it before the event loop turns again: the screen laid out anew for another
    // window shape makes its panels anew, and the call goes on.
    Q_INVOKABLE void viewShown() { ++views_; }
    Q_INVOKABLE void viewGone();
    Q_INVOKABLE void toggleMicrophone() { call_->toggle(ToviCall::Source::microphone); }
    Q_INVOKABLE void toggleCamera() { call_->toggle(ToviCall::Source::camera); }
    // The person asked to record: the folder picker opens next, for the call as it is now.
    Q_INVOKABLE void beginRecording() { recordingSession_ = call_->sessionID(); }
    // The folder the picker gave; nothing when the picker failed (an empty URL) or came back late.
    Q_INVOKABLE void recordInto(const QUrl& folder);
    Q_INVOKABLE void stopRecording() { call_->stopRecordingCamera(); }

    // The peer's picture as the panel draws it: opaque, in the call's pixel order.
    static QImage image(const ToviImage& picture);

signals:
    void changed();
    void pictureChanged();
    void previewChanged();

private:
    const ToviCall::State& state() const { return call_->state(); }
    void callChanged();

    std::shared_ptr<ToviCall> call_;
    std::optional<Uuid> recordingSession_;
    int views_ = 0;
    std::optional<ToviImage> shown_; // the picture behind `picture_`
    QImage picture_;
    std::shared_ptr<CameraPreview> camera_;
    QImage preview_;
    bool previewShown_ = false;
};

} // namespace tovi
