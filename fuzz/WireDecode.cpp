// Peer bytes into the strict JSON codec, through a record with nested optionals, lists and both
// kinds of enumeration. A decoded record must re-encode and decode to itself.
#include <cstdint>

#include "testing/WireSamples.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const tovi::ByteView bytes(data, size);
    if (const auto sample = tovi::Wire::decode<tovi::samples::Sample>(bytes)) {
        const auto again = tovi::Wire::encode(*sample);
        if (again.empty()) __builtin_trap();
        const auto back = tovi::Wire::decode<tovi::samples::Sample>(again);
        // NaN cannot arrive from JSON, so equality is exact.
        if (!back || !(*back == *sample)) __builtin_trap();
    }
    (void)tovi::Wire::decode<tovi::samples::Source>(bytes);
    return 0;
}
