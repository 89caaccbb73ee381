// Host bytes into the microphone state record. Whatever decodes encodes to text that decodes to
// the same record.
#include <cstdint>

#include "tovi/media/ToviMicState.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovi;
    const auto state = Wire::decode<ToviMicState>(ByteView(data, size));
    if (!state) return 0;
    // Decoded text is valid UTF-8, so the record always has an encoding.
    const auto encoded = Wire::encode(*state);
    if (encoded.empty() || Wire::decode<ToviMicState>(encoded) != state) __builtin_trap();
    return 0;
}
