#pragma once

#include <optional>
#include <vector>

#include "tovi/core/Bytes.h"

namespace tovi {

// Video parameter sets, in decoder order, with the size of the NAL length field that prefixes
// every NAL unit of the pictures that follow.
// Compact form: header-length byte, count byte, then per set a 16-bit big-endian length and its bytes.
struct ParameterSets {
    int nalUnitHeaderLength = 4;
    std::vector<Bytes> sets;

    // The form holds nalUnitHeaderLength in 0...255 and at most 255 sets of at most 65,535 bytes
    // each; anything larger has no encoding and gives an empty buffer.
    Bytes encoded() const;
    // Nothing for a truncated buffer; bytes after the last announced set are ignored.
    static std::optional<ParameterSets> decode(ByteView bytes);

    bool operator==(const ParameterSets&) const = default;
};

} // namespace tovi
