// Peer bytes as a colour frame, and as a delta against a base frame. Input: a 4-byte big-endian
// base length, the base payload, then the delta; shorter input is one frame payload. The base's
// timestamp is taken from the delta so that the base check passes.
#include <bit>
#include <cstdint>
#include <cstring>

#include "tovi/core/BigEndian.h"
#include "tovi/color/ToviColorFrame.h"
#include "tovi/host/color/ToviColorDelta.h"

using namespace tovi;

namespace {

void checkLayout(const ToviColorFrame& frame) {
    const auto& layout = frame.layout();
    if (!layout) return;
    if (layout->length != frame.payload().size() || layout->offsets.size() < 2) __builtin_trap();
    for (std::size_t i = 1; i < layout->offsets.size(); ++i)
        if (layout->offsets[i] <= layout->offsets[i - 1]) __builtin_trap();
    if (layout->offsets.back() > layout->length || layout->length - layout->offsets.back() > 15) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView bytes(data, size);
    const ToviColorFrame whole(Bytes(bytes.begin(), bytes.end()), 1);
    checkLayout(whole);
    if (whole.layout()) {
        // A frame against itself always rebuilds to itself when a delta is made.
        if (const auto delta = ToviColorDelta::make(whole, whole)) {
            const auto same = whole.applying(*delta, 2);
            if (!same || !std::ranges::equal(same->payload(), whole.payload())) __builtin_trap();
        }
    }

    if (size < 4) return 0;
    const std::size_t baseLength = readBigEndian<std::uint32_t>(bytes, 0);
    if (baseLength > size - 4) return 0;
    const ByteView deltaBytes = bytes.subspan(4 + baseLength);
    double stamp = 0;
    if (deltaBytes.size() >= 8) stamp = std::bit_cast<double>(readBigEndian<std::uint64_t>(deltaBytes, 0));
    const auto baseBytes = bytes.subspan(4, baseLength);
    const ToviColorFrame base(Bytes(baseBytes.begin(), baseBytes.end()), stamp);
    checkLayout(base);
    const auto rebuilt = base.applying(deltaBytes, 3);
    if (!rebuilt) return 0;
    checkLayout(*rebuilt);
    if (!rebuilt->layout()) __builtin_trap();
    // The rebuilt payload parses on its own to the same layout, and its own delta rebuilds it.
    const ToviColorFrame reparsed(Bytes(rebuilt->payload().begin(), rebuilt->payload().end()), 3);
    if (reparsed.layout() != rebuilt->layout()) __builtin_trap();
    if (const auto again = ToviColorDelta::make(*rebuilt, base)) {
        const auto back = base.applying(*again, 3);
        if (!back || !std::ranges::equal(back->payload(), rebuilt->payload())) __builtin_trap();
    }
    return 0;
}
