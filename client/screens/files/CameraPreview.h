#pragma once

// What this device's camera takes during a call, for the call panel to show beside the peer's
// picture. `wrap` puts a tee in front of the call's camera: every picture still goes to the call,
// and about ten a second are also kept here and announced on the main thread. The preview is
// cleared when the camera stops. The tee runs on the capture's queue; the rest on the main thread.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "tovi/core/Scheduler.h"
#include "tovi/media/CallMedia.h"

namespace tovi {

class CameraPreview : public std::enable_shared_from_this<CameraPreview> {
public:
    using Observer = std::function<void(const std::optional<ToviImage>&)>;
    static constexpr std::chrono::milliseconds interval{100};

    explicit CameraPreview(std::shared_ptr<Scheduler> main) : main_(std::move(main)) {}

    // The device factory whose camera also shows here; the microphone is left as it is.
    CallCaptureDeviceFactory wrap(CallCaptureDeviceFactory devices);

    // One observer at a time: the panel model of the session's current call.
    void observe(const void* owner, Observer observer);
    void forget(const void* owner);
    const std::optional<ToviImage>& latest() const { return shown_; }

    // The tee's side (any thread).
    void taken(const ToviImage& picture);
    void stopped();

private:
    void postOnce(); // with the mutex held: one publish on the main thread for what came meanwhile
    void publish();

    std::shared_ptr<Scheduler> main_;
    std::mutex mutex_;
    std::optional<ToviImage> incoming_; // under the mutex
    bool cleared_ = false;              // under the mutex
    bool posted_ = false;               // under the mutex
    std::chrono::steady_clock::time_point lastTaken_{};
    std::optional<ToviImage> shown_; // main thread
    const void* owner_ = nullptr;
    Observer observer_;
};

} // namespace tovi
