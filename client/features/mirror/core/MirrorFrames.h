#pragma once

// What travels on a screen-mirror link from the sharing device, read exactly: a 4-byte
// big-endian header word, then the body it announces. Pictures are still images: HEVC ones are
// one access unit in the byte-stream form (start codes), carrying its own video, sequence and
// picture parameter sets and one intra picture, so each picture decodes alone and a movie may
// begin at any of them; PNG and JPEG ones are shown but never recorded. Pure functions of their
// input.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "tovi/core/Bytes.h"
#include "tovi/core/ParameterSets.h"

namespace tovi {

// One picture of a broadcast, as the display path and the movie take it.
struct MirrorStill {
    ParameterSets sets; // VPS, SPS, PPS in stream order; NAL length field of 4 bytes
    Bytes picture;      // the picture's NAL units, each behind a 4-byte big-endian length

    bool operator==(const MirrorStill&) const = default;
};

namespace MirrorFrames {

inline constexpr std::uint32_t maxAudio = 32'768;

// What a header word announces, given what the link allows.
struct Permission {};            // the sharer allows its camera to be recorded
struct AudioEnd {};              // the sharer's sound has ended
struct Audio { std::uint32_t length = 0; };
struct Picture { std::uint32_t length = 0; };
struct Refused { std::string_view status; }; // the link ends with this status text
using Header = std::variant<Permission, AudioEnd, Audio, Picture, Refused>;

Header classify(std::uint32_t word, bool expectsPermission, bool supportsAudio);

// The still image of a picture body; nothing unless it holds a VPS, an SPS, a PPS and the
// slices of one intra (random-access) picture, every NAL unit well formed.
std::optional<MirrorStill> still(ByteView body);

// The largest picture the viewer shows, on either side; a still that announces more is refused
// before it is decoded.
inline constexpr std::uint32_t maxSide = 4096;

// The body of a still image (start codes, parameter sets first): what a sharer sends.
Bytes body(const MirrorStill& still);

} // namespace MirrorFrames
} // namespace tovi
