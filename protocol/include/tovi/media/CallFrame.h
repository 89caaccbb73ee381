#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "tovi/core/Bytes.h"

namespace tovi {

// The first byte of every call frame.
enum class CallFrameType : std::uint8_t {
    join = 1,
    leave = 2,
    voice = 3,
    picture = 4,
    cameraOff = 5,
    voiceAck = 6,
    pictureAck = 7,
    recordable = 8,
    recordingOn = 9,
    recordingOff = 10,
};

// Call frames: one type byte, then the payload. Lengths count the whole frame.
namespace CallFrame {

inline constexpr std::size_t maxVoiceSamples = 8192;
inline constexpr std::size_t maxPictureBytes = 256000;

// The frame's type when its length is within its type's bounds; nothing for an empty frame, an
// unknown type byte or a length outside the bounds (such frames are ignored whole).
std::optional<CallFrameType> accepted(ByteView frame);

// The type byte followed by `payload`.
Bytes make(CallFrameType type, ByteView payload = {});

} // namespace CallFrame
} // namespace tovi
