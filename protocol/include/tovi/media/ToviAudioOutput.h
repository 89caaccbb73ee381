#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "tovi/media/ToviMediaError.h"

namespace tovi {

// The sound output the players schedule on: an engine with one player of float buffers in a
// fixed format (sample rate and channel count chosen at creation). The platform implements it.
class ToviAudioOutput {
public:
    using Played = std::function<void()>;

    virtual ~ToviAudioOutput() = default;

    // Starts the output when it is not running; the engine's error otherwise.
    virtual std::optional<ToviMediaError> start() = 0;
    virtual bool running() const = 0;
    // Queues one buffer of interleaved samples (frames × channels values in [−1, 1]). `played`
    // runs on any thread once its data has been played back, or when `stop` forgets it.
    virtual void schedule(std::vector<float> samples, Played played) = 0;
    // Stops playback at once and forgets everything queued.
    virtual void stop() = 0;
};

// Makes an output for a sample rate and channel count; nothing when none can be made.
using ToviAudioOutputFactory = std::function<std::unique_ptr<ToviAudioOutput>(int sampleRate, int channels)>;

} // namespace tovi
