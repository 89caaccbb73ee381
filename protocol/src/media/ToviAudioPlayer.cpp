/*
 * Plays stereo packets through an output that is started on demand, with a limit on how many may
 * be queued. Completions are posted to the main scheduler, where they lower queued_. A generation
 * number ties each completion to the period between two stops in which it was scheduled.
 */
#include "tovi/media/ToviAudioPlayer.h"

#include "tovi/media/ToviAudio.h"

#include "SampleCoding.h"

namespace tovi {

std::shared_ptr<ToviAudioPlayer> ToviAudioPlayer::create(Scheduler& main, const ToviAudioOutputFactory& outputs) {
    auto output = outputs ? outputs(static_cast<int>(ToviAudio::rate), 2) : nullptr;
    if (!output) return nullptr;
    return std::make_shared<ToviAudioPlayer>(main, std::move(output));
}

ToviAudioPlayer::ToviAudioPlayer(Scheduler& main, std::unique_ptr<ToviAudioOutput> output)
    : main_(main), output_(std::move(output)) {}

std::optional<ToviMediaError> ToviAudioPlayer::prepare() {
    if (!output_->running()) return output_->start();
    return std::nullopt;
}

std::optional<ToviMediaError> ToviAudioPlayer::play(ByteView packet) {
    // A bad packet or a full queue drops the sound without reporting an error.
    if (!ToviAudio::validPacket(packet) || queued_ >= maxQueued) return std::nullopt;
    auto samples = detail::floatsFromLittleEndian16(packet);
    if (!output_->running()) {
        if (auto error = output_->start()) return error;
    }
    // Counted only once the output runs, so a failed start leaves no slot taken.
    ++queued_;
    std::weak_ptr<ToviAudioPlayer> weak = weak_from_this();
    const auto scheduledIn = generation_;
    Scheduler& main = main_;
    output_->schedule(std::move(samples), [weak, scheduledIn, &main] {
        main.post([weak, scheduledIn] {
            const auto self = weak.lock();
            // Without the generation check, a completion arriving after stop had zeroed the count
            // would make it -1.
            if (self && self->generation_ == scheduledIn) --self->queued_;
        });
    });
    return std::nullopt;
}

void ToviAudioPlayer::stop() {
    ++generation_;
    output_->stop();
    queued_ = 0;
}

} // namespace tovi
