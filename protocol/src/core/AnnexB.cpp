/*
 * Converts video streams between start-code and length-prefixed framing. units and
 * splitLengthPrefixed return views into their input, which must outlive them; lengthPrefixed and
 * withStartCodes copy such views into new bytes.
 */
#include "tovi/core/AnnexB.h"

#include <optional>

namespace tovi::AnnexB {

std::vector<ByteView> units(ByteView stream) {
    std::vector<ByteView> result;
    const std::size_t n = stream.size();
    // Offset just after the start code of the unit being collected, or npos before the first one.
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::size_t begin = none;
    auto finish = [&](std::size_t end) {
        if (begin == none) return;
        while (end > begin && stream[end - 1] == 0) --end; // trailing zero bytes belong to the next start code
        if (end > begin) result.push_back(stream.subspan(begin, end - begin));
    };
    std::size_t i = 0;
    // Written as an addition because n - 2 would wrap for streams shorter than two bytes.
    while (i + 2 < n) {
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1) {
            // For 00 00 00 01 40 01 00 00 01 42 this matches at 1 and 6, giving the units 40 01
            // and 42; the extra leading zero is skipped.
            finish(i);
            i += 3;
            begin = i;
        } else {
            ++i;
        }
    }
    finish(n);
    return result;
}

int nalType(ByteView unit) {
    // Drops the lowest bit and keeps the next six: 0x40 gives 32.
    return unit.empty() ? -1 : (unit[0] >> 1) & 0x3F;
}

Bytes lengthPrefixed(const std::vector<ByteView>& units, int lengthSize) {
    std::size_t total = 0;
    for (const auto unit : units) total += unit.size() + static_cast<std::size_t>(lengthSize);
    Bytes out;
    out.reserve(total);
    for (const auto unit : units) {
        // Writes the length with its highest byte first: 300 in four bytes is 00 00 01 2C.
        for (int shift = 8 * (lengthSize - 1); shift >= 0; shift -= 8) {
            out.push_back(static_cast<std::uint8_t>(unit.size() >> shift));
        }
        out.insert(out.end(), unit.begin(), unit.end());
    }
    return out;
}

std::optional<std::vector<ByteView>> splitLengthPrefixed(ByteView payload, int lengthSize) {
    std::vector<ByteView> result;
    std::size_t at = 0;
    const auto size = static_cast<std::size_t>(lengthSize);
    while (at < payload.size()) {
        if (payload.size() - at < size) return std::nullopt;
        std::size_t length = 0;
        for (std::size_t k = 0; k < size; ++k) length = (length << 8) | payload[at + k];
        at += size;
        // Comparing with the bytes left avoids an overflow that at + length could cause. A zero
        // length is accepted and gives an empty view.
        if (payload.size() - at < length) return std::nullopt;
        result.push_back(payload.subspan(at, length));
        at += length;
    }
    return result;
}

Bytes withStartCodes(const std::vector<ByteView>& units) {
    Bytes out;
    for (const auto unit : units) {
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), unit.begin(), unit.end());
    }
    return out;
}

} // namespace tovi::AnnexB
