#pragma once

#include <atomic>
#include <memory>

#include <QAudioSink>

#include "tovi/media/ToviAudioOutput.h"

#include "AudioQueueDevice.h"

namespace tovi {

// A sound output on the default output device: a QAudioSink in pull mode reading our own
// bounded queue, so "scheduled" and "played" are exact. The sink lives on the media thread.
class QtAudioOutput final : public ToviAudioOutput {
public:
    // Buffered in the sink beyond our queue; small, so sound stays close to real time.
    static constexpr int sinkMilliseconds = 60;

    QtAudioOutput(int sampleRate, int channels);
    ~QtAudioOutput() override;

    std::optional<ToviMediaError> start() override;
    bool running() const override { return running_; }
    void schedule(std::vector<float> samples, Played played) override;
    void stop() override;

private:
    int sampleRate_, channels_;
    std::unique_ptr<QAudioSink> sink_; // touched on the media thread only
    AudioQueueDevice queue_;
    std::atomic<bool> running_{false};
};

} // namespace tovi
