#pragma once

// HEVC byte-stream helpers: encoders speak Annex-B (start codes), the session speaks NAL units
// behind big-endian lengths of the size its parameter sets announce (ParameterSets.h).

#include <optional>
#include <vector>

#include "tovi/core/Bytes.h"

namespace tovi::AnnexB {

// The NAL units of an Annex-B stream, start codes and trailing zero bytes removed; views into
// `stream`. Bytes before the first start code are ignored.
std::vector<ByteView> units(ByteView stream);

// nal_unit_type of an HEVC NAL unit (-1 for an empty unit).
int nalType(ByteView unit);

constexpr int vps = 32;
constexpr int sps = 33;
constexpr int pps = 34;
constexpr int accessUnitDelimiter = 35;

// IDR, CRA and BLA pictures (types 16 to 23) start a decodable sequence.
constexpr bool isRandomAccess(int type) {
    return type >= 16 && type <= 23;
}

// Each unit behind its length as a `lengthSize`-byte big-endian number.
Bytes lengthPrefixed(const std::vector<ByteView>& units, int lengthSize = 4);

// The reverse, for decoders that want start codes: nothing when a length runs past the end.
std::optional<std::vector<ByteView>> splitLengthPrefixed(ByteView payload, int lengthSize = 4);

// Units joined with 4-byte start codes.
Bytes withStartCodes(const std::vector<ByteView>& units);

} // namespace tovi::AnnexB
