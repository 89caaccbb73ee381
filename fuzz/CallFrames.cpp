// Peer bytes as a sequence of call frames (each behind a one-byte length) into a joined call.
// Whatever arrives, the call's replies are well-formed frames, its counters stay within the flow
// limits and nothing is left half torn down.
#include <cstdint>

#include "tovi/media/ToviCall.h"

using namespace tovi;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ManualScheduler main;
    std::size_t replies = 0;
    bool malformed = false;
    ToviCallMedia media; // no devices, no coder, no sound output: every path must cope
    auto call = ToviCall::create(
        main,
        [&](Bytes frame) {
            ++replies;
            if (!CallFrame::accepted(frame)) malformed = true;
        },
        media);
    call->join();
    std::size_t at = 0;
    while (at < size) {
        const std::size_t length = data[at++];
        const std::size_t take = std::min(length, size - at);
        call->receive(ByteView(data + at, take));
        at += take;
        // A local step between frames, chosen by the frame's length.
        switch (length % 7) {
        case 0: call->toggle(ToviCall::Source::microphone); break;
        case 1: call->toggle(ToviCall::Source::camera); break;
        case 2: main.runPending(); break;
        case 3: call->join(); break;
        default: break;
        }
        if (call->voicePending() < 0 || call->voicePending() > ToviCall::maxVoicePending) __builtin_trap();
        if (!call->state().joined && (call->state().mic || call->state().camera)) main.runPending();
    }
    main.runPending();
    call->leave();
    main.runPending();
    const auto& s = call->state();
    if (malformed || s.joined || s.peerJoined || s.mic || s.camera || s.picture || s.recordingCamera) __builtin_trap();
    (void)replies;
    return 0;
}
