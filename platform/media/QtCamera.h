#pragma once

#include <memory>

#include <QCamera>
#include <QMediaCaptureSession>
#include <QVideoSink>

#include "tovi/media/CallMedia.h"
#include "tovi/core/Scheduler.h"

namespace tovi {

// The default camera as a call capture device: QCamera into a QVideoSink on the media thread,
// at 640×480 when the camera offers it. Each frame goes to the feed as a BGRA picture; the
// capture keeps at most eight a second.
class QtCamera final : public CallCaptureDevice {
public:
    ~QtCamera() override;

    bool start(CallCaptureFeed& feed) override;
    void stop() override;

    // True when the desktop has a camera at all.
    static bool available();

    static constexpr double minimumSpacing = 0.06;

private:
    Seconds lastFrame_{-1e9};
    std::unique_ptr<QMediaCaptureSession> session_; // media thread only
    std::unique_ptr<QCamera> camera_;
    std::unique_ptr<QVideoSink> sink_;
    CallCaptureFeed* feed_ = nullptr;
};

} // namespace tovi
