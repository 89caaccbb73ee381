/*
 * Feeds pictures from the default camera to a call capture. start() wires camera, session and sink
 * together on the media thread, and each frame that passes the spacing test is converted and
 * handed to `feed_`. stop() takes the same objects down there, so the frame handler and the
 * teardown do not overlap.
 */
#include "QtCamera.h"

#include "QtPictureCoder.h"

#include <QCameraDevice>
#include <QImage>
#include <QMediaDevices>
#include <QVideoFrame>

#include "MediaThread.h"

namespace tovi {

namespace {

ToviImage toImage(const QVideoFrame& frame) { return QtPictureCoder::toToviImage(frame.toImage()); }

} // namespace

QtCamera::~QtCamera() { stop(); }

bool QtCamera::available() {
    bool any = false;
    MediaThread::run([&] { any = !QMediaDevices::videoInputs().isEmpty(); });
    return any;
}

bool QtCamera::start(CallCaptureFeed& feed) {
    bool started = false;
    MediaThread::run([&] {
        const QCameraDevice device = QMediaDevices::defaultVideoInput();
        if (device.isNull()) return;
        camera_ = std::make_unique<QCamera>(device);
        for (const auto& format : device.videoFormats()) {
            // The first 640×480 format wins, whatever its frame rate or pixel format; without one
            // the camera keeps its default.
            if (format.resolution() == QSize(640, 480)) {
                camera_->setCameraFormat(format);
                break;
            }
        }
        session_ = std::make_unique<QMediaCaptureSession>();
        sink_ = std::make_unique<QVideoSink>();
        session_->setCamera(camera_.get());
        session_->setVideoSink(sink_.get());
        feed_ = &feed;
        // Late frames are discarded here, before the costly conversion: the capture keeps at most
        // one picture per 0.125 s, so frames closer than half of that to the last one never count.
        QObject::connect(sink_.get(), &QVideoSink::videoFrameChanged, sink_.get(), [this](const QVideoFrame& frame) {
            if (!feed_ || !frame.isValid()) return;
            const Seconds now = uptime();
            // At 30 frames a second, after one taken at 0 s the frame at 0.033 s is dropped and
            // the one at 0.067 s passes. The start value of -1e9 lets the first frame through.
            if (now - lastFrame_ < Seconds(minimumSpacing)) return;
            lastFrame_ = now;
            auto image = toImage(frame);
            if (image.valid()) feed_->picture(std::move(image));
        });
        QObject::connect(camera_.get(), &QCamera::errorOccurred, camera_.get(), [this](QCamera::Error error) {
            if (error != QCamera::NoError && feed_) feed_->failed();
        });
        camera_->start();
        // A camera may become active later, so being inactive without an error counts as started;
        // a later error reaches the feed through failed().
        started = camera_->isActive() || camera_->error() == QCamera::NoError;
        if (!started) {
            feed_ = nullptr;
            session_.reset();
            sink_.reset();
            camera_.reset();
        }
    });
    return started;
}

void QtCamera::stop() {
    MediaThread::run([this] {
        // Cleared first, so a frame or error signalled during the teardown finds no feed.
        feed_ = nullptr;
        if (camera_) camera_->stop();
        // The session refers to the sink and the camera, so it goes before them.
        session_.reset();
        sink_.reset();
        camera_.reset();
    });
}

} // namespace tovi
