// Host bytes as a sequence of Mac audio packets (each behind a two-byte length) into the player.
// Only whole packets are scheduled, each as its frames × 2 samples within [−1, 1]; the queue
// never exceeds its bound, and stopping forgets everything.
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>

#include "tovi/media/ToviAudio.h"
#include "tovi/media/ToviAudioPlayer.h"

using namespace tovi;

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

// Keeps what is scheduled; plays it back when told to.
struct HeldOutput : ToviAudioOutput {
    std::vector<Played>* held;
    std::size_t* lastSamples;
    bool on = false;
    std::optional<ToviMediaError> start() override {
        on = true;
        return std::nullopt;
    }
    bool running() const override { return on; }
    void schedule(std::vector<float> samples, Played played) override {
        for (const float s : samples) check(std::isfinite(s) && s >= -1 && s <= 1);
        *lastSamples = samples.size();
        held->push_back(std::move(played));
    }
    void stop() override {
        on = false;
        for (auto& played : std::exchange(*held, {})) played();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ManualScheduler main;
    std::vector<ToviAudioOutput::Played> held;
    std::size_t lastSamples = 0;
    auto player = ToviAudioPlayer::create(main, [&](int, int) {
        auto output = std::make_unique<HeldOutput>();
        output->held = &held;
        output->lastSamples = &lastSamples;
        return output;
    });
    check(player != nullptr);
    for (std::size_t at = 0; at + 2 <= size;) {
        const std::size_t length = std::min<std::size_t>((data[at] << 8 | data[at + 1]), size - at - 2);
        const ByteView packet(data + at + 2, length);
        at += 2 + length;
        const std::size_t before = held.size();
        check(!player->play(packet));
        if (held.size() != before) {
            check(ToviAudio::validPacket(packet));
            check(lastSamples == packet.size() / 2);
        }
        check(player->queued() >= 0 && player->queued() <= ToviAudioPlayer::maxQueued);
        // Every third packet lets the oldest buffer finish playing.
        if (length % 3 == 0 && !held.empty()) {
            auto played = std::move(held.front());
            held.erase(held.begin());
            played();
            main.runPending();
        }
    }
    player->stop();
    main.runPending();
    check(player->queued() == 0);
    return 0;
}
