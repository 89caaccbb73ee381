#pragma once

#include <atomic>
#include <memory>

#include "tovi/core/Bytes.h"
#include "tovi/core/Scheduler.h"
#include "tovi/media/ToviAudioOutput.h"
#include "tovi/media/ToviMediaError.h"

namespace tovi {

// Plays the speech chunks of a call (signed 16-bit little-endian, 16 kHz mono). At most six
// chunks are scheduled; later ones are dropped so the voice never lags. Lives on the call's
// scheduler; completions from the output hop there, until it is stopped or gone: what an
// output reports after that (the chunks it forgets) posts nothing, as the scheduler may have
// gone with the call.
class CallSpeaker : public std::enable_shared_from_this<CallSpeaker> {
public:
    static constexpr int maxPending = 6;

    // Makes and starts the output; its start error, or a generic one when none could be made.
    static ToviMediaResult<std::shared_ptr<CallSpeaker>> create(Scheduler& main, const ToviAudioOutputFactory& outputs);

    void play(ByteView samples);
    void stop();
    int pending() const { return pending_; }

    CallSpeaker(Scheduler& main, std::unique_ptr<ToviAudioOutput> output);
    ~CallSpeaker();

private:
    Scheduler& main_;
    std::shared_ptr<std::atomic<bool>> hopping_ = std::make_shared<std::atomic<bool>>(true);
    std::unique_ptr<ToviAudioOutput> output_;
    int pending_ = 0;
};

} // namespace tovi
