/*
 * Follows one call for the panel, turning its state and the local camera's pictures into images
 * and change signals. The call and the camera preview each get a callback into this object, set in
 * the constructor and dropped in the destructor. Recording takes two steps, beginRecording and
 * then recordInto, joined by the remembered session.
 */
#include "CallPanelModel.h"

#include <QDir>
#include <QStandardPaths>
#include <QTimer>

namespace tovi {

CallPanelModel::CallPanelModel(std::shared_ptr<ToviCall> call, std::shared_ptr<CameraPreview> preview, QObject* parent)
    : QObject(parent), call_(std::move(call)), camera_(std::move(preview)) {
    call_->setObserver([this] { callChanged(); });
    if (camera_) {
        camera_->observe(this, [this](const std::optional<ToviImage>& picture) {
            preview_ = picture ? image(*picture) : QImage();
            // Noted before the signal, so the next callChanged does not announce the same change
            // again.
            previewShown_ = hasPreview();
            emit previewChanged();
        });
    }
    callChanged();
}

CallPanelModel::~CallPanelModel() {
    call_->setObserver({});
    if (camera_) camera_->forget(this);
}

void CallPanelModel::callChanged() {
    const auto& picture = state().picture;
    if (picture != shown_) {
        shown_ = picture;
        picture_ = picture ? image(*picture) : QImage();
        emit pictureChanged();
    }
    // Switching the camera can flip hasPreview without a new preview picture, so it is compared
    // here too.
    if (hasPreview() != previewShown_) {
        previewShown_ = hasPreview();
        emit previewChanged();
    }
    emit changed();
}

void CallPanelModel::leaveIfJoined() {
    if (state().joined) call_->leave();
}

void CallPanelModel::viewGone() {
    if (views_ > 0) --views_;
    if (views_ > 0) return;
    // The count is read again when the timer fires, and the timer is dropped if this object is
    // destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (views_ == 0) leaveIfJoined();
    });
}

void CallPanelModel::recordInto(const QUrl& folder) {
    const auto session = recordingSession_;
    // Cleared even when the folder is refused, so each beginRecording serves one picker result.
    recordingSession_.reset();
    if (!session || !folder.isLocalFile()) return;
    call_->recordCamera(folder.toLocalFile().toStdString(), *session);
}

QImage CallPanelModel::image(const ToviImage& picture) {
    if (!picture.valid()) return {};
    // B, G, R, A bytes are a little-endian 0xAARRGGBB word; alpha is not drawn.
    QImage wrapped(picture.pixels.data(), picture.width, picture.height, picture.width * 4, QImage::Format_RGB32);
    // The wrapper only points at the pixels of `picture`; the copy owns its own.
    return wrapped.copy();
}

QUrl CallPanelModel::moviesFolder() {
    const auto movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    return QUrl::fromLocalFile(QDir(movies).exists() ? movies : QStandardPaths::writableLocation(QStandardPaths::HomeLocation));
}

} // namespace tovi
