#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "tovi/core/Bytes.h"
#include "tovi/core/Scheduler.h"
#include "tovi/media/ToviAudioOutput.h"
#include "tovi/media/ToviMediaError.h"

namespace tovi {

// Plays the Mac's sound packets (48 kHz stereo 16-bit) with a small bounded queue: at most six
// packets are scheduled; later ones are dropped, so the sound never lags far behind. Lives on its
// owner's scheduler (the main thread); completions from the output hop there.
class ToviAudioPlayer : public std::enable_shared_from_this<ToviAudioPlayer> {
public:
    static constexpr int maxQueued = 6;

    // Nothing when the output cannot be made.
    static std::shared_ptr<ToviAudioPlayer> create(Scheduler& main, const ToviAudioOutputFactory& outputs);

    // Starts the output when it is not running.
    std::optional<ToviMediaError> prepare();
    // Schedules one packet; malformed packets and packets beyond the queue are dropped silently.
    // Fails only with the output's start error.
    std::optional<ToviMediaError> play(ByteView packet);
    // Stops at once and forgets everything scheduled; completions of older buffers are ignored.
    void stop();

    int queued() const { return queued_; }
    std::int64_t generation() const { return generation_; }

    ToviAudioPlayer(Scheduler& main, std::unique_ptr<ToviAudioOutput> output);

private:
    Scheduler& main_;
    std::unique_ptr<ToviAudioOutput> output_;
    int queued_ = 0;
    std::int64_t generation_ = 0;
};

} // namespace tovi
