#pragma once

// The desktop's media for the protocol library's engines: sound output, microphone and camera
// through QtMultimedia, JPEG coding through QImage. A QCoreApplication (or QGuiApplication) must
// exist before any of it is used; the Qt objects live on one media thread of their own, so the
// engines may call in from any thread.

#include <functional>
#include <memory>
#include <optional>

#include <QString>

#include "tovi/media/CallMedia.h"
#include "tovi/media/ToviAudioOutput.h"
#include "tovi/media/ToviCall.h"
#include "tovi/media/ToviMicCapture.h"
#include "tovi/media/ToviPictureCoder.h"

namespace tovi::ToviDesktopMedia {

// Outputs on the default sound output.
ToviAudioOutputFactory audioOutputs();

// The default microphone and camera; `microphoneDescription` picks an input by its description
// instead (tests use the sound server's loop-back input).
CallCaptureDeviceFactory captureDevices(std::optional<QString> microphoneDescription = std::nullopt);

// Captures of the default microphone (or the input with `microphoneDescription`) to lend to the
// Mac; `main` is the session's main thread. The desktop asks no permission.
std::function<std::shared_ptr<MicCapture>()> micCaptures(std::shared_ptr<Scheduler> main,
                                                         std::optional<QString> microphoneDescription = std::nullopt);

std::shared_ptr<ToviPictureCoder> pictureCoder();

// Everything a call needs, on this desktop.
ToviCallMedia callMedia();

} // namespace tovi::ToviDesktopMedia
