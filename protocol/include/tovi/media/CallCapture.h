#pragma once

#include <functional>
#include <memory>

#include "tovi/core/Bytes.h"
#include "tovi/media/CallMedia.h"
#include "tovi/core/Scheduler.h"
#include "tovi/media/ToviPictureCoder.h"

namespace tovi {

// One capture of a call: takes from the microphone or the camera and turns what it takes into the
// units the call sends: speech chunks (signed 16-bit little-endian, 16 kHz mono, 1 to 8192
// samples) or JPEG pictures (at most one per 0.125 s, at most 640 pixels on the long side,
// quality 0.65, at most 256000 bytes). All its work runs on its own serial queue,
// "app.velnor.tovi.call.capture".
class CallCapture {
public:
    using Deliver = std::function<void(Bytes unit)>;
    using Failed = std::function<void()>;

    static constexpr int speechRate = 16000;
    static constexpr std::size_t maxSamples = 8192;
    static constexpr double pictureInterval = 0.125;
    static constexpr int maxPictureSide = 640;
    static constexpr double pictureQuality = 0.65;
    static constexpr std::size_t maxPictureBytes = 256000;
    static constexpr const char* queueLabel = "app.velnor.tovi.call.capture";

    // `queue` stands in for the capture's own queue (tests pass a ManualScheduler); by default a
    // new ThreadScheduler. `pictures` is needed for the camera only.
    CallCapture(CallMediaKind kind, std::unique_ptr<CallCaptureDevice> device,
                std::shared_ptr<ToviPictureCoder> pictures, std::shared_ptr<Scheduler> queue = nullptr);
    ~CallCapture();
    CallCapture(const CallCapture&) = delete;
    CallCapture& operator=(const CallCapture&) = delete;

    CallMediaKind kind() const { return kind_; }

    // On the queue: opens the device and starts delivering. `deliver` and `failed` run on the
    // queue; `failed` at most once per start, when the device cannot run.
    void start(Deliver deliver, Failed failed);
    // On the queue: stops delivering and closes the device. Nothing is delivered after it ran.
    void stop();

    // Where the device delivers; also the seam through which tests feed sound and pictures.
    CallCaptureFeed& feed();

private:
    class Core;
    CallMediaKind kind_;
    std::shared_ptr<Scheduler> queue_;
    std::shared_ptr<Core> core_;
};

} // namespace tovi
