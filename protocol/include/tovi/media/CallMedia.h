#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "tovi/core/Bytes.h"
#include "tovi/media/ToviImage.h"

namespace tovi {

// What a call capture takes from: the microphone (audio) or the camera (video).
enum class CallMediaKind { audio, video };

// The sample format of one buffer of microphone sound.
struct ToviPCMFormat {
    enum class SampleType { unsigned8, signed16, signed32, float32 };

    double sampleRate = 0;
    int channels = 0;
    SampleType sampleType = SampleType::float32;
    bool interleaved = true; // false: one plane per channel, planes back to back

    bool operator==(const ToviPCMFormat&) const = default;
    std::size_t bytesPerSample() const {
        return sampleType == SampleType::unsigned8 ? 1 : sampleType == SampleType::signed16 ? 2 : 4;
    }
};

// Where a capture device delivers what it takes. Every operation may be called from any thread.
class CallCaptureFeed {
public:
    // One buffer of `frames` frames of sound in `format` (copied before it returns).
    virtual void audio(const ToviPCMFormat& format, ByteView samples, std::size_t frames) = 0;
    // One camera picture.
    virtual void picture(ToviImage image) = 0;
    // The device stopped working.
    virtual void failed() = 0;

protected:
    ~CallCaptureFeed() = default;
};

// A microphone or camera of the platform. `start` and `stop` run on the capture queue.
class CallCaptureDevice {
public:
    virtual ~CallCaptureDevice() = default;
    // Opens the device and starts taking from it; false when there is no device or it does not
    // run. The feed outlives the device.
    virtual bool start(CallCaptureFeed& feed) = 0;
    virtual void stop() = 0;
};

// Makes the default device of a kind; nothing when the platform has none.
using CallCaptureDeviceFactory = std::function<std::unique_ptr<CallCaptureDevice>(CallMediaKind)>;

// The platform's answer to whether this program may use the microphone or the camera.
class ToviCapturePermission {
public:
    using Answer = std::function<void(bool granted)>;
    virtual ~ToviCapturePermission() = default;
    // `answer` may run on any thread, at once or later.
    virtual void request(CallMediaKind kind, Answer answer) = 0;
};

// The desktop's answer: access is granted (the system asks no question).
class ToviGrantedCapturePermission final : public ToviCapturePermission {
public:
    void request(CallMediaKind, Answer answer) override { answer(true); }
};

} // namespace tovi
