#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QString>

#include "tovi/media/CallMedia.h"
#include "tovi/media/ToviMicCapture.h"

namespace tovi {

// The microphone for a call capture and for the microphone lent to the Mac: a QAudioSource in
// push mode on the media thread, handing each read to the feed in the device's own format (the
// captures convert it).
class QtMicrophone final : public CallCaptureDevice, public MicInput {
public:
    static constexpr int bufferMilliseconds = 40;

    // The default input, or the input with this description.
    explicit QtMicrophone(std::optional<QString> description = std::nullopt);
    ~QtMicrophone() override;

    // CallCaptureDevice
    bool start(CallCaptureFeed& feed) override { return !open(feed); }
    void stop() override { close(); }

    // MicInput
    std::optional<ToviPCMFormat> format() override;
    std::optional<std::string> open(CallCaptureFeed& feed) override;
    void close() override;

private:
    struct Choice {
        QAudioDevice device;
        QAudioFormat format;
        ToviPCMFormat pcm;
    };
    std::optional<Choice> choose() const; // media thread
    void read();

    std::optional<QString> description_;
    std::unique_ptr<QAudioSource> source_; // media thread only
    QIODevice* io_ = nullptr;
    CallCaptureFeed* feed_ = nullptr;
    ToviPCMFormat format_;
};

} // namespace tovi
