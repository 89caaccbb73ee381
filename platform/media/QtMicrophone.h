#pragma once

#include <memory>
#include <optional>

#include <QAudioSource>
#include <QString>

#include "tovi/media/CallMedia.h"

namespace tovi {

// The microphone as a call capture device: a QAudioSource in push mode on the media thread,
// handing each read to the feed in the device's own format (the capture converts it).
class QtMicrophone final : public CallCaptureDevice {
public:
    static constexpr int bufferMilliseconds = 40;

    // The default input, or the input with this description.
    explicit QtMicrophone(std::optional<QString> description = std::nullopt);
    ~QtMicrophone() override;

    bool start(CallCaptureFeed& feed) override;
    void stop() override;

private:
    void read();

    std::optional<QString> description_;
    std::unique_ptr<QAudioSource> source_; // media thread only
    QIODevice* io_ = nullptr;
    CallCaptureFeed* feed_ = nullptr;
    ToviPCMFormat format_;
};

} // namespace tovi
