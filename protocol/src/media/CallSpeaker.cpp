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

void CallSpeaker::play(ByteView samples) {
    if (pending_ >= maxPending || samples.size() < 2) return;
    ++pending_;
    std::weak_ptr<CallSpeaker> weak = weak_from_this();
    Scheduler& main = main_;
    output_->schedule(detail::floatsFromLittleEndian16(samples), [weak, &main] {
        main.post([weak] {
            if (const auto self = weak.lock()) self->pending_ = std::max(self->pending_ - 1, 0);
        });
    });
}

void CallSpeaker::stop() { output_->stop(); }

} // namespace tovi
