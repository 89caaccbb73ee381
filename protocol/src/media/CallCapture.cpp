/*
 * Takes audio or pictures from a capture device, converts them on a queue and hands the results to
 * the caller. The device feeds the Core, which copies or moves the data into a posted task; audio
 * becomes mono at speechRate, pictures become size-limited JPEGs. start() and stop() are posted to
 * the same queue, so the callbacks and converter need no lock of their own. On destruction the
 * Core is detached first, which turns later feeds and waiting tasks into no-ops.
 */
#include "tovi/media/CallCapture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>

#include <libyuv/scale_argb.h>

#include "media/MonoConverter.h"

namespace tovi {

// The capture's state. It lives as long as work on the queue refers to it; only the queue
// touches its fields, apart from `queue`, which the mutex guards and the owner clears.
class CallCapture::Core final : public CallCaptureFeed, public std::enable_shared_from_this<Core> {
public:
    Core(CallMediaKind kind, std::unique_ptr<CallCaptureDevice> device, std::shared_ptr<ToviPictureCoder> pictures,
         Scheduler* queue)
        : kind_(kind), device_(std::move(device)), pictures_(std::move(pictures)), queue_(queue) {}

    // Work posted here does nothing once the owner has gone.
    void post(Scheduler::Task task) {
        // Held across the post, so detach() cannot return while the raw queue pointer is still in
        // use.
        std::lock_guard lock(mutex_);
        if (!queue_) return;
        queue_->post([self = shared_from_this(), task = std::move(task)] {
            // Checked again because the owner may go away between posting and running.
            if (self->attached()) task();
        });
    }
    void detach() {
        std::lock_guard lock(mutex_);
        queue_ = nullptr;
    }
    bool attached() {
        std::lock_guard lock(mutex_);
        return queue_ != nullptr;
    }

    void audio(const ToviPCMFormat& format, ByteView samples, std::size_t frames) override {
        if (kind_ != CallMediaKind::audio) return;
        // Buffers shorter than their stated frame count are dropped: 480 stereo frames of 2-byte
        // samples need 1920 bytes.
        if (format.channels < 1 || samples.size() < frames * format.bytesPerSample() * format.channels) return;
        // The samples are copied because the view may not outlive this call.
        post([self = shared_from_this(), format, copy = Bytes(samples.begin(), samples.end()), frames] {
            self->convert(format, copy, frames);
        });
    }
    void picture(ToviImage image) override {
        if (kind_ != CallMediaKind::video) return;
        post([self = shared_from_this(), image = std::move(image)] { self->encode(image); });
    }
    void failed() override {
        post([self = shared_from_this()] { self->fail(); });
    }

    // Queue work.
    void begin(Deliver deliver, Failed failed) {
        if (!attached()) return;
        // Set before the device starts, so that a failed start can be reported.
        failed_ = std::move(failed);
        // running_ is true only after a non-null device has started, so no null check is needed
        // here.
        if (running_) device_->stop();
        running_ = false;
        if (!device_ || !device_->start(*this)) {
            fail();
            return;
        }
        running_ = true;
        deliver_ = std::move(deliver);
    }
    void end() {
        // With the callbacks cleared, buffers already queued are discarded and a late failure is
        // not reported.
        deliver_ = nullptr;
        failed_ = nullptr;
        shutDown();
    }
    void shutDown() {
        if (running_ && device_) device_->stop();
        running_ = false;
        converter_.reset();
    }

private:
    void fail() {
        if (!failed_) return;
        // Moved out before the call, so one start reports at most one failure, even if the device
        // signals several.
        auto failed = std::move(failed_);
        failed_ = nullptr;
        failed();
    }

    void convert(const ToviPCMFormat& format, const Bytes& samples, std::size_t n) {
        if (!deliver_) return;
        // Written as a negated comparison so that a NaN rate is refused too.
        if (!(format.sampleRate > 0) || n < 1 || n > maxSamples) return;
        // The converter is kept across buffers of one format and rebuilt when the format changes.
        if (!converter_ || !(converter_->from() == format)) {
            converter_ = detail::MonoConverter::make(format, speechRate);
            if (!converter_) return;
        }
        // Room for the resampled length plus 16 spare samples: at three times speechRate, 480
        // frames give 160 + 16 = 176. A very low input rate inflates this figure, hence the limit
        // below.
        const double capacity = std::ceil(static_cast<double>(n) * speechRate / format.sampleRate) + 16;
        if (capacity > static_cast<double>(maxSamples)) return;
        auto out = converter_->convert(samples, n, static_cast<std::size_t>(capacity));
        if (!out || out->empty()) return;
        deliver_(std::move(*out));
    }

    void encode(const ToviImage& image) {
        if (!deliver_) return;
        Seconds now;
        {
            // The owner may detach at any moment, so the queue is read and used under the lock.
            std::lock_guard lock(mutex_);
            if (!queue_) return;
            now = queue_->now();
        }
        if (now - lastImage_ < Seconds(pictureInterval)) return;
        if (!image.valid()) return;
        // Set only after the validity check, so a bad image does not use up the interval; one that
        // fails to encode does.
        lastImage_ = now;
        // The longer side is brought down to the limit and the ratio kept; capping at 1.0 means
        // small pictures are not enlarged.
        const double scale = std::min(static_cast<double>(maxPictureSide) / std::max(image.width, image.height), 1.0);
        ToviImage scaled;
        const ToviImage* source = &image;
        if (scale < 1.0) {
            // Rounding could take a very thin picture to zero, so each side stays at least 1.
            scaled.width = std::max(1, static_cast<int>(std::lround(image.width * scale)));
            scaled.height = std::max(1, static_cast<int>(std::lround(image.height * scale)));
            scaled.pixels.resize(static_cast<std::size_t>(scaled.width) * scaled.height * 4);
            libyuv::ARGBScale(image.pixels.data(), image.width * 4, image.width, image.height, scaled.pixels.data(),
                              scaled.width * 4, scaled.width, scaled.height, libyuv::kFilterBox);
            source = &scaled;
        }
        if (!pictures_) return;
        auto jpeg = pictures_->jpeg(*source, pictureQuality);
        // An oversized result is dropped, not encoded again at lower quality.
        if (!jpeg || jpeg->size() > maxPictureBytes) return;
        deliver_(std::move(*jpeg));
    }

    CallMediaKind kind_;
    std::unique_ptr<CallCaptureDevice> device_;
    std::shared_ptr<ToviPictureCoder> pictures_;

    std::mutex mutex_;
    // Borrowed from the owner, and null once it has detached.
    Scheduler* queue_;

    Deliver deliver_;
    Failed failed_;
    bool running_ = false;
    std::unique_ptr<detail::MonoConverter> converter_;
    // Minus infinity lets the first picture through whatever the clock reads.
    Seconds lastImage_{-std::numeric_limits<double>::infinity()};
};

CallCapture::CallCapture(CallMediaKind kind, std::unique_ptr<CallCaptureDevice> device,
                         std::shared_ptr<ToviPictureCoder> pictures, std::shared_ptr<Scheduler> queue)
    : kind_(kind), queue_(queue ? std::move(queue) : std::make_shared<ThreadScheduler>(queueLabel)),
      core_(std::make_shared<Core>(kind, std::move(device), std::move(pictures), queue_.get())) {}

CallCapture::~CallCapture() {
    // Must come before the queue is released, since the core holds only a raw pointer to it.
    core_->detach();
    // Joins the capture thread when the queue is ours alone; work still queued is dropped.
    queue_.reset();
    // Nothing runs on the queue any more: close the device here.
    core_->shutDown();
}

void CallCapture::start(Deliver deliver, Failed failed) {
    // The lambda is mutable so that the callbacks can be moved on into begin().
    core_->post([core = core_, deliver = std::move(deliver), failed = std::move(failed)]() mutable {
        core->begin(std::move(deliver), std::move(failed));
    });
}

void CallCapture::stop() {
    core_->post([core = core_] { core->end(); });
}

// The reference is valid only while the core exists; the feed does not extend its life.
CallCaptureFeed& CallCapture::feed() { return *core_; }

} // namespace tovi
