// A sharer's byte stream as the screen-mirror receiver reads it: one flags byte (whether the
// invitation offered camera recording and sound), then header words and the bodies they announce,
// read exactly, until a header refuses the link or the bytes run out. Sound bodies go to the
// player, picture bodies to the still reader. A header is taken only as the link allows it, no
// body is longer than its kind's limit, and a still writes back to a body that reads the same.
#include <cstdint>
#include <memory>

#include "MirrorFrames.h"
#include "tovi/core/BigEndian.h"
#include "tovi/media/ToviAudioPlayer.h"
#include "tovi/mirror/ToviMirrorInvite.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

// Plays nothing; each buffer is played at once.
class SilentOutput : public tovi::ToviAudioOutput {
public:
    std::optional<tovi::ToviMediaError> start() override {
        running_ = true;
        return std::nullopt;
    }
    bool running() const override { return running_; }
    void schedule(std::vector<float> samples, Played played) override {
        check(!samples.empty());
        played();
    }
    void stop() override { running_ = false; }

private:
    bool running_ = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovi;
    if (size < 1) return 0;
    bool expectsPermission = data[0] & 1;
    bool supportsAudio = data[0] & 2;
    ManualScheduler main;
    auto player = ToviAudioPlayer::create(main, [](int, int) { return std::make_unique<SilentOutput>(); });
    check(player != nullptr);
    const ByteView stream(data + 1, size - 1);
    for (std::size_t at = 0; at + 4 <= stream.size();) {
        const auto word = readBigEndian<std::uint32_t>(stream, at);
        at += 4;
        const auto header = MirrorFrames::classify(word, expectsPermission, supportsAudio);
        if (std::holds_alternative<MirrorFrames::Refused>(header)) break;
        if (std::holds_alternative<MirrorFrames::Permission>(header)) {
            check(expectsPermission);
            expectsPermission = false;
            continue;
        }
        if (std::holds_alternative<MirrorFrames::AudioEnd>(header)) {
            check(supportsAudio);
            supportsAudio = false;
            player->stop();
            continue;
        }
        if (const auto* sound = std::get_if<MirrorFrames::Audio>(&header)) {
            check(supportsAudio && sound->length > 0 && sound->length % 4 == 0 && sound->length <= MirrorFrames::maxAudio);
            if (sound->length > stream.size() - at) break;
            check(!player->play(stream.subspan(at, sound->length)));
            main.runPending();
            at += sound->length;
            continue;
        }
        const auto length = std::get<MirrorFrames::Picture>(header).length;
        check(length > 0 && length <= ToviMirrorInvite::maxFrame);
        if (length > stream.size() - at) break;
        if (const auto still = MirrorFrames::still(stream.subspan(at, length))) {
            check(still->sets.sets.size() >= 3 && !still->picture.empty() && still->sets.nalUnitHeaderLength == 4);
            check(MirrorFrames::still(MirrorFrames::body(*still)) == still);
        }
        at += length;
    }
    player->stop();
    main.runPending();
    return 0;
}
