#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

#include "tovi/core/Bytes.h"
#include "tovi/core/StreamMessageKind.h"

namespace tovi {

// The parsed 14-byte header of a frame.
struct StreamHeader {
    StreamMessageKind kind = StreamMessageKind::unknown;
    double timestamp = 0;
    bool isKeyframe = false;
    std::int64_t payloadLength = 0; // the 32-bit length field, widened

    bool operator==(const StreamHeader&) const = default;
};

// One framed message: kind, send time in seconds since 1970, key-frame flag and payload.
// Wire form: kind byte, timestamp as big-endian IEEE-754 bits, flag byte, 32-bit length, payload.
struct StreamMessage {
    static constexpr std::size_t headerLength = 14;
    static constexpr std::int64_t maxFramePayload = 33'554'432;   // picture kinds, from the host
    static constexpr std::int64_t maxOtherHostPayload = 4'194'304; // every other kind, from the host
    static constexpr std::int64_t maxClientPayload = 1'048'576;    // what the client itself sends
    static constexpr std::int64_t maxPairingPayload = 4'096;       // a pairing reply

    StreamMessageKind kind = StreamMessageKind::unknown;
    double timestamp = 0;
    bool isKeyframe = false;
    Bytes payload;

    // The length field has 32 bits: a longer payload has no frame.
    static constexpr bool fitsFrame(std::size_t payloadLength) {
        return payloadLength <= std::numeric_limits<std::uint32_t>::max();
    }

    // The whole frame in one buffer: one allocation, the payload copied once. Empty when the
    // payload does not fit a frame (see `fitsFrame`): there is nothing to send then.
    Bytes serialized() const;

    // Writes the 14 header bytes for a payload of `payloadLength` bytes into `out`.
    static void writeHeader(std::uint8_t* out, StreamMessageKind kind, double timestamp, bool isKeyframe,
                            std::uint32_t payloadLength);

    // Reads the first 14 bytes of `bytes` (more may follow); nothing when fewer are given.
    // Never compares the length with any limit: see `payloadLimit`.
    static std::optional<StreamHeader> parseHeader(ByteView bytes);

    // The largest payload a reader accepts from the host for `kind` (inclusive), from the table of kinds.
    static std::int64_t payloadLimit(StreamMessageKind kind) { return kindInfo(kind).limit; }

    // A pairing exchange accepts only a `pairResult` of 1 to 4,096 bytes.
    static constexpr bool isAcceptablePairingReply(const StreamHeader& header) {
        return header.kind == StreamMessageKind::pairResult && header.payloadLength >= 1 &&
               header.payloadLength <= maxPairingPayload;
    }

    bool operator==(const StreamMessage&) const = default;
};

} // namespace tovi
