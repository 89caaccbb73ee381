/*
 * Copies some of the call's camera pictures to a main-thread observer while passing all of them on
 * to the call. The wrapped factory builds a tee around each video device; the tee reports to
 * `taken` and `stopped`, which leave the newest outcome under the mutex. One posted `publish` then
 * moves that outcome to `shown_` and tells the observer.
 */
#include "CameraPreview.h"

#include <utility>

namespace tovi {

namespace {

// Hands every picture to the call's feed and, now and then, a copy to the preview.
class PreviewTee final : public CallCaptureDevice, public CallCaptureFeed {
public:
    PreviewTee(std::unique_ptr<CallCaptureDevice> camera, std::weak_ptr<CameraPreview> preview)
        : camera_(std::move(camera)), preview_(std::move(preview)) {}
    // Covers a tee destroyed without a stop, so no old picture stays on show.
    ~PreviewTee() override {
        if (auto preview = preview_.lock()) preview->stopped();
    }

    bool start(CallCaptureFeed& feed) override {
        // Set before the camera starts, because pictures may arrive as soon as it does.
        feed_ = &feed;
        return camera_ && camera_->start(*this);
    }
    void stop() override {
        if (camera_) camera_->stop();
        if (auto preview = preview_.lock()) preview->stopped();
    }
    void audio(const ToviPCMFormat& format, ByteView samples, std::size_t frames) override {
        feed_->audio(format, samples, frames);
    }
    void picture(ToviImage image) override {
        // The preview reads the picture first; the next line moves it away.
        if (auto preview = preview_.lock()) preview->taken(image);
        feed_->picture(std::move(image));
    }
    void failed() override { feed_->failed(); }

private:
    std::unique_ptr<CallCaptureDevice> camera_;
    std::weak_ptr<CameraPreview> preview_;
    CallCaptureFeed* feed_ = nullptr;
};

} // namespace

CallCaptureDeviceFactory CameraPreview::wrap(CallCaptureDeviceFactory devices) {
    // The factory does not keep the preview alive; once the preview is gone, the tee only
    // forwards.
    std::weak_ptr<CameraPreview> weak = weak_from_this();
    return [weak, devices = std::move(devices)](CallMediaKind kind) -> std::unique_ptr<CallCaptureDevice> {
        auto device = devices ? devices(kind) : nullptr;
        if (kind != CallMediaKind::video || !device) return device;
        return std::make_unique<PreviewTee>(std::move(device), weak);
    };
}

void CameraPreview::observe(const void* owner, Observer observer) {
    owner_ = owner;
    observer_ = std::move(observer);
}

void CameraPreview::forget(const void* owner) {
    // A new model may observe before the old one is destroyed, so a late forget from the old owner
    // must not remove the new observer.
    if (owner_ != owner) return;
    owner_ = nullptr;
    observer_ = nullptr;
}

void CameraPreview::taken(const ToviImage& picture) {
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    // After a picture kept at 0 ms, those at 33 and 66 ms are skipped and one at 100 ms is kept.
    if (now - lastTaken_ < interval || !picture.valid()) return;
    lastTaken_ = now;
    incoming_ = picture;
    cleared_ = false;
    postOnce();
}

void CameraPreview::stopped() {
    std::lock_guard lock(mutex_);
    incoming_.reset();
    cleared_ = true;
    postOnce();
}

void CameraPreview::postOnce() {
    // A publish already on its way will pick up whatever is newest when it runs.
    if (std::exchange(posted_, true)) return;
    main_->post([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->publish();
    });
}

void CameraPreview::publish() {
    {
        std::lock_guard lock(mutex_);
        posted_ = false;
        // At most one of the two is set, since `taken` and `stopped` each undo the other: the last
        // one wins.
        if (incoming_) shown_ = std::move(incoming_);
        else if (cleared_) shown_.reset();
        incoming_.reset();
        cleared_ = false;
    }
    // Called with the mutex released, so a slow observer does not hold up the capture.
    if (observer_) observer_(shown_);
}

} // namespace tovi
