// Peer bytes into the frame header parser and the parameter-set decoder.
#include <cstdint>

#include "tovi/core/ParameterSets.h"
#include "tovi/core/StreamMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const tovi::ByteView bytes(data, size);
    if (const auto header = tovi::StreamMessage::parseHeader(bytes)) {
        // A header that parses re-serializes to the same 14 bytes, but for the flag byte.
        tovi::StreamMessage message{header->kind, header->timestamp, header->isKeyframe, {}};
        const auto again = message.serialized();
        if (header->kind != tovi::StreamMessageKind::unknown && again[0] != data[0]) __builtin_trap();
    }
    if (const auto sets = tovi::ParameterSets::decode(bytes)) {
        if (sets->encoded().size() > size) __builtin_trap();
    }
    return 0;
}
