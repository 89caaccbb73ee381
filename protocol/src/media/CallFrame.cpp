/*
 * Checks and builds the frames of a call, whose first byte is the type and whose remaining bytes
 * are the payload. ToviCall passes incoming bytes through accepted before it touches the payload,
 * and make builds the frames it sends.
 */
#include "tovi/media/CallFrame.h"

namespace tovi::CallFrame {

std::optional<CallFrameType> accepted(ByteView frame) {
    if (frame.empty()) return std::nullopt;
    const auto size = frame.size();
    const auto type = static_cast<CallFrameType>(frame[0]);
    switch (type) {
    case CallFrameType::join:
    case CallFrameType::leave:
    case CallFrameType::recordable:
    case CallFrameType::recordingOn:
    case CallFrameType::recordingOff:
        if (size != 1) return std::nullopt;
        return type;
    case CallFrameType::voice:
        // The type byte and 1 to 8192 whole 16-bit samples.
        if (size % 2 != 1 || size < 3 || size > 1 + 2 * maxVoiceSamples) return std::nullopt;
        return type;
    case CallFrameType::picture:
        if (size < 2 || size > 1 + maxPictureBytes) return std::nullopt;
        return type;
    // Judged by the first byte alone: extra bytes after it do not cause a rejection.
    case CallFrameType::cameraOff:
    case CallFrameType::voiceAck:
    case CallFrameType::pictureAck:
        return type;
    }
    // Reached when the first byte matches no case above, since the cast accepts any byte value.
    return std::nullopt;
}

Bytes make(CallFrameType type, ByteView payload) {
    Bytes frame;
    frame.reserve(1 + payload.size());
    frame.push_back(static_cast<std::uint8_t>(type));
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

} // namespace tovi::CallFrame
