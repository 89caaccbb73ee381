/*
 * Binds the Qt classes of this directory to the factories the engines ask for. Nothing is opened
 * here: each factory call makes a fresh object, and the device is touched once that object is
 * used.
 */
#include "tovi/media/ToviDesktopMedia.h"

#include "QtAudioOutput.h"
#include "QtCamera.h"
#include "QtMicrophone.h"
#include "QtPictureCoder.h"

namespace tovi::ToviDesktopMedia {

ToviAudioOutputFactory audioOutputs() {
    return [](int sampleRate, int channels) -> std::unique_ptr<ToviAudioOutput> {
        return std::make_unique<QtAudioOutput>(sampleRate, channels);
    };
}

CallCaptureDeviceFactory captureDevices(std::optional<QString> microphoneDescription) {
    // The description is captured by value, so the factory can outlive the arguments it was made
    // with.
    return [microphoneDescription](CallMediaKind kind) -> std::unique_ptr<CallCaptureDevice> {
        if (kind == CallMediaKind::audio) return std::make_unique<QtMicrophone>(microphoneDescription);
        // Every kind other than audio gets the camera.
        return std::make_unique<QtCamera>();
    };
}

std::function<std::shared_ptr<MicCapture>()> micCaptures(std::shared_ptr<Scheduler> main,
                                                         std::optional<QString> microphoneDescription) {
    // The factory shares ownership of `main`, which keeps the scheduler alive as long as the
    // factory.
    return [main, microphoneDescription]() -> std::shared_ptr<MicCapture> {
        return ToviMicCapture::create(main, std::make_unique<QtMicrophone>(microphoneDescription),
                                      std::make_shared<ToviGrantedCapturePermission>());
    };
}

std::shared_ptr<ToviPictureCoder> pictureCoder() { return std::make_shared<QtPictureCoder>(); }

ToviCallMedia callMedia() {
    ToviCallMedia media;
    // Called without a description, so calls use the default microphone.
    media.devices = captureDevices();
    media.pictures = pictureCoder();
    media.speakers = audioOutputs();
    return media;
}

} // namespace tovi::ToviDesktopMedia
