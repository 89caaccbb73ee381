/*
 * Turns microphone buffers into mono chunks of a fixed byte size. start() asks for permission and
 * hops to the main scheduler, where startInput() builds a converter, arms the Tap and opens the
 * input with the Tap as its feed. Buffers then pass through Tap::audio(), which converts, queues
 * and hands out chunks on the thread that delivered them. stop(), also run after a failed open or
 * a failure report, disarms the Tap and closes the input. The Tap's running flag is the one record
 * of whether a capture is on.
 */
#include "tovi/media/ToviMicCapture.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "media/MonoConverter.h"
#include "tovi/media/ToviMicFormat.h"

namespace tovi {

// Where the input delivers: converts each buffer and cuts the chunks. The lock guards the run
// state, the bytes not yet handed out and the converter; callbacks run outside it.
class ToviMicCapture::Tap final : public CallCaptureFeed {
public:
    // The owner is held weakly because the capture owns the tap; a strong pointer back would keep
    // both alive for good.
    Tap(std::shared_ptr<Scheduler> main, std::weak_ptr<ToviMicCapture> owner)
        : main_(std::move(main)), owner_(std::move(owner)) {}

    // False when already running: a second start changes nothing.
    bool begin(std::unique_ptr<detail::MonoConverter> converter, Chunk onPCM) {
        std::lock_guard lock(mutex_);
        if (running_) return false;
        running_ = true;
        pending_.clear();
        converter_ = std::move(converter);
        onPCM_ = std::move(onPCM);
        return true;
    }
    // Whether it was running.
    bool end() {
        std::lock_guard lock(mutex_);
        // stop() uses the earlier state to close the input just once for a run.
        const bool was = running_;
        running_ = false;
        pending_.clear();
        pending_.shrink_to_fit();
        onPCM_ = nullptr;
        return was;
    }
    bool running() const {
        std::lock_guard lock(mutex_);
        return running_;
    }

    void audio(const ToviPCMFormat& format, ByteView samples, std::size_t frames) override {
        std::vector<Bytes> chunks;
        Chunk deliver;
        {
            std::lock_guard lock(mutex_);
            // The converter is built for one input format, so a buffer in another format is
            // dropped, as is one that comes before begin() or after end().
            if (!running_ || !converter_ || !(converter_->from() == format)) return;
            auto converted = converter_->convert(samples, frames, outputCapacity(frames, format.sampleRate));
            if (!converted) return; // this buffer is lost; the capture runs on
            pending_.insert(pending_.end(), converted->begin(), converted->end());
            // With two and a half chunks pending, two go out and the half stays for the next
            // buffer. The sent bytes are erased in one go after the loop, so the rest moves once.
            std::size_t at = 0;
            for (; pending_.size() - at >= chunkBytes; at += chunkBytes)
                chunks.emplace_back(pending_.begin() + static_cast<std::ptrdiff_t>(at),
                                    pending_.begin() + static_cast<std::ptrdiff_t>(at + chunkBytes));
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
            // The copy keeps the callback valid if end() clears the member before delivery.
            if (!chunks.empty()) deliver = onPCM_;
        }
        // With the lock released, the callback may itself call stop(), which takes the same
        // non-recursive mutex.
        for (auto& chunk : chunks) deliver(std::move(chunk));
    }
    void picture(ToviImage) override {}
    void failed() override {
        // onError_ has no lock of its own, so the failure is handled on the main scheduler; by
        // then the capture may be gone.
        main_->post([owner = owner_] {
            if (auto self = owner.lock()) self->inputFailed();
        });
    }

private:
    std::shared_ptr<Scheduler> main_;
    std::weak_ptr<ToviMicCapture> owner_;
    mutable std::mutex mutex_;
    bool running_ = false;
    Bytes pending_; // always shorter than one chunk between buffers
    std::unique_ptr<detail::MonoConverter> converter_;
    Chunk onPCM_;
};

std::shared_ptr<ToviMicCapture> ToviMicCapture::create(std::shared_ptr<Scheduler> main, std::unique_ptr<MicInput> input,
                                                       std::shared_ptr<ToviCapturePermission> permission) {
    std::shared_ptr<ToviMicCapture> capture(new ToviMicCapture(main, std::move(input), std::move(permission)));
    // The tap needs a weak pointer to the capture, which exists only once a shared pointer owns
    // it, so the constructor can't make the tap.
    capture->tap_ = std::make_shared<Tap>(std::move(main), capture);
    return capture;
}

ToviMicCapture::ToviMicCapture(std::shared_ptr<Scheduler> main, std::unique_ptr<MicInput> input,
                               std::shared_ptr<ToviCapturePermission> permission)
    : main_(std::move(main)), permission_(std::move(permission)), input_(std::move(input)) {}

ToviMicCapture::~ToviMicCapture() { stop(); }

std::size_t ToviMicCapture::outputCapacity(std::size_t frames, double rate) {
    // At an input rate twice the output rate, 960 frames give 480 + 64 = 544, while 100 give 114
    // and are raised to 256. The lower bound of 1 keeps the division away from zero.
    const double scaled = static_cast<double>(frames) * (ToviMicFormat::sampleRate / std::max(1.0, rate)) + 64;
    return std::max<std::size_t>(256, static_cast<std::size_t>(scaled));
}

void ToviMicCapture::start(Chunk onPCM, Error onError) {
    // A permission request still open doesn't keep the capture alive; if it is gone when the
    // answer comes, neither callback runs.
    std::weak_ptr<ToviMicCapture> weak = weak_from_this();
    auto main = main_;
    auto answered = [weak, main, onPCM = std::move(onPCM), onError = std::move(onError)](bool granted) mutable {
        // The answer may come on any thread; everything after it runs on the main thread.
        main->post([weak, granted, onPCM = std::move(onPCM), onError = std::move(onError)]() mutable {
            auto self = weak.lock();
            if (!self) return;
            if (!granted) return onError(std::string(permissionRefused));
            self->startInput(std::move(onPCM), std::move(onError));
        });
    };
    // No permission object counts as granted, but still takes the posted path.
    if (!permission_) return answered(true);
    permission_->request(CallMediaKind::audio, std::move(answered));
}

void ToviMicCapture::startInput(Chunk onPCM, Error onError) {
    const auto format = input_ ? input_->format() : std::nullopt;
    // Written as a negated comparison so that a NaN rate is refused too.
    if (!format || !(format->sampleRate > 0) || format->channels < 1) return onError(std::string(noInput));
    auto converter = detail::MonoConverter::make(*format, ToviMicFormat::sampleRate);
    if (!converter) return onError(std::string(noConverter));
    // Armed before open(), since the tap drops buffers that arrive while it isn't running.
    if (!tap_->begin(std::move(converter), std::move(onPCM))) return;
    // Copied, not moved: stop() clears the member, and the local one is still needed below.
    onError_ = onError;
    input_->close();
    if (auto failure = input_->open(*tap_)) {
        stop();
        onError(std::string(startFailed) + *failure);
    }
}

void ToviMicCapture::inputFailed() {
    // The input went away while running (a device unplugged, the sound server gone).
    if (!running()) return;
    // Taken before stop() clears it, and called last, when the capture is already stopped.
    auto onError = onError_;
    stop();
    if (onError) onError(std::string(noInput));
}

void ToviMicCapture::stop() {
    // The tap is disarmed first, so buffers that arrive during close() are dropped.
    if (tap_ && tap_->end() && input_) input_->close();
    onError_ = nullptr;
}

bool ToviMicCapture::running() const { return tap_ && tap_->running(); }

CallCaptureFeed& ToviMicCapture::feed() { return *tap_; }

} // namespace tovi
