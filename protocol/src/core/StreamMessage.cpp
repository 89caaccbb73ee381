/*
 * Converts a stream message to and from a fixed header followed by the payload: kind at byte 0,
 * timestamp at 1 to 8, keyframe flag at 9 and big-endian payload length at 10 to 13.
 */
#include "tovi/core/StreamMessage.h"

#include <bit>

#include "tovi/core/BigEndian.h"

namespace tovi {

void StreamMessage::writeHeader(std::uint8_t* out, StreamMessageKind kind, double timestamp, bool isKeyframe,
                                std::uint32_t payloadLength) {
    out[0] = rawValue(kind);
    writeBigEndian(out + 1, std::bit_cast<std::uint64_t>(timestamp));
    out[9] = isKeyframe ? 1 : 0;
    writeBigEndian(out + 10, payloadLength);
}

Bytes StreamMessage::serialized() const {
    // An empty result is the caller's sign that the payload is too large to frame.
    if (!fitsFrame(payload.size())) return {};
    // One allocation; the payload is copied once and never zero-filled first.
    Bytes out;
    out.reserve(headerLength + payload.size());
    out.resize(headerLength);
    writeHeader(out.data(), kind, timestamp, isKeyframe, static_cast<std::uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

std::optional<StreamHeader> StreamMessage::parseHeader(ByteView bytes) {
    if (bytes.size() < headerLength) return std::nullopt;
    StreamHeader header;
    // A byte with no named kind still parses, as unknown, so the caller keeps the payload length.
    header.kind = streamMessageKind(bytes[0]).value_or(StreamMessageKind::unknown);
    header.timestamp = std::bit_cast<double>(readBigEndian<std::uint64_t>(bytes, 1));
    header.isKeyframe = bytes[9] == 1;
    header.payloadLength = readBigEndian<std::uint32_t>(bytes, 10);
    return header;
}

} // namespace tovi
