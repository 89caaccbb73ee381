// From an input rule to the bytes the session writes: the rule's events, each encoded with
// Wire::encode and framed as an `input` message (StreamMessage::serialized), as the session's send
// does before it hands the frame to the connection.
#include <benchmark/benchmark.h>

#include <chrono>

#include "input/ForwardedKeys.h"
#include "input/KeyChord.h"
#include "input/PointerFeed.h"
#include "input/TextComposition.h"
#include "tovi/core/StreamMessage.h"
#include "tovi/core/Wire.h"
#include "tovi/session/InputEvent.h"

using namespace tovi;

namespace {

Bytes frame(const InputEvent& event) {
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    return StreamMessage{StreamMessageKind::input, now, false, Wire::encode(event)}.serialized();
}

// One hardware key press (Control held) to its framed key-down.
void BM_KeyDownToFrame(benchmark::State& state) {
    ForwardedKeys keys;
    for (auto _ : state) {
        auto down = keys.began(6, KeyModifierBits::control);
        benchmark::DoNotOptimize(frame(*down));
        keys.ended(6);
    }
}
BENCHMARK(BM_KeyDownToFrame);

// A key-row chord (Command+Shift+C): six events, each framed.
void BM_ChordToFrames(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& event : KeyChord::press(6, KeyModifiers::command | KeyModifiers::shift)) {
            benchmark::DoNotOptimize(frame(event));
        }
    }
}
BENCHMARK(BM_ChordToFrames);

// A committed CJK character after 200 kept characters: the diff over grapheme clusters, then the frame.
void BM_TextCommitToFrame(benchmark::State& state) {
    TextComposition base;
    std::u16string typed;
    for (int i = 0; i < 200; ++i) typed += i % 2 ? u'a' : u'你';
    base.insert(typed);
    for (auto _ : state) {
        state.PauseTiming();
        TextComposition composition = base;
        composition.setMarked(u"hao", {3, 0});
        state.ResumeTiming();
        for (const auto& event : TextComposition::events(composition.insert(u"好"))) {
            benchmark::DoNotOptimize(frame(event));
        }
    }
}
BENCHMARK(BM_TextCommitToFrame);

// A pointer move noted in the feed (under its lock) and framed.
void BM_PointerMoveToFrame(benchmark::State& state) {
    PointerFeed feed;
    double t = 0;
    for (auto _ : state) {
        const InputEvent move{InputEvent::Pointer{PointerAction::move, 0.25 + t * 1e-6, 0.5}};
        feed.sent(PointerFeedState::Sent::of(move), t += 0.008);
        benchmark::DoNotOptimize(frame(move));
    }
}
BENCHMARK(BM_PointerMoveToFrame);

} // namespace

BENCHMARK_MAIN();
