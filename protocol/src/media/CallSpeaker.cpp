/*
 * Plays incoming mono voice and limits how many chunks wait in the output. The output reports each
 * chunk through a callback, which hops to the main scheduler to lower the count. The shared
 * hopping_ flag closes that route before the output is stopped or destroyed.
 */
#include "tovi/media/CallSpeaker.h"

#include <algorithm>

#include "tovi/media/CallCapture.h"

#include "SampleCoding.h"

namespace tovi {

ToviMediaResult<std::shared_ptr<CallSpeaker>> CallSpeaker::create(Scheduler& main,
                                                                  const ToviAudioOutputFactory& outputs) {
    auto output = outputs ? outputs(CallCapture::speechRate, 1) : nullptr;
    if (!output) return ToviMediaError{"The sound output could not be opened."};
    if (auto error = output->start()) return *error;
    return std::make_shared<CallSpeaker>(main, std::move(output));
}

CallSpeaker::CallSpeaker(Scheduler& main, std::unique_ptr<ToviAudioOutput> output)
    : main_(main), output_(std::move(output)) {}

// Before the output goes: it reports its forgotten chunks as it is destroyed.
CallSpeaker::~CallSpeaker() { hopping_->store(false); }

void CallSpeaker::play(ByteView samples) {
    if (pending_ >= maxPending || samples.size() < 2) return;
    ++pending_;
    std::weak_ptr<CallSpeaker> weak = weak_from_this();
    Scheduler& main = main_;
    output_->schedule(detail::floatsFromLittleEndian16(samples), [weak, hopping = hopping_, &main] {
        // Checked before main is touched: main is only a reference.
        if (!hopping->load()) return;
        main.post([weak] {
            // stop may have zeroed the count while this task was waiting, hence the floor at 0.
            if (const auto self = weak.lock()) self->pending_ = std::max(self->pending_ - 1, 0);
        });
    });
}

void CallSpeaker::stop() {
    // Nothing here raises the flag again, so chunks played later would stay counted; ToviCall
    // drops the speaker after stopping it.
    hopping_->store(false);
    output_->stop();
    pending_ = 0;
}

} // namespace tovi
