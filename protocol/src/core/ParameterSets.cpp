/*
 * Packs a list of byte strings and reads it back: one byte of header length, one byte of count,
 * then each set after its 16-bit big-endian length. Writing checks that values fit these fields,
 * and reading checks the bytes left before each step.
 */
#include "tovi/core/ParameterSets.h"

#include "tovi/core/BigEndian.h"

namespace tovi {

Bytes ParameterSets::encoded() const {
    // A value too large for its field gives an empty result, which cannot be mistaken for an
    // encoding, as that has at least two bytes.
    if (nalUnitHeaderLength < 0 || nalUnitHeaderLength > 0xFF || sets.size() > 0xFF) return {};
    std::size_t total = 2;
    for (const auto& set : sets) {
        if (set.size() > 0xFFFF) return {};
        total += 2 + set.size();
    }
    Bytes out;
    out.reserve(total);
    out.push_back(static_cast<std::uint8_t>(nalUnitHeaderLength));
    out.push_back(static_cast<std::uint8_t>(sets.size()));
    for (const auto& set : sets) {
        appendBigEndian(out, static_cast<std::uint16_t>(set.size()));
        out.insert(out.end(), set.begin(), set.end());
    }
    return out;
}

std::optional<ParameterSets> ParameterSets::decode(ByteView bytes) {
    if (bytes.size() < 2) return std::nullopt;
    ParameterSets result;
    result.nalUnitHeaderLength = bytes[0];
    const std::size_t count = bytes[1];
    result.sets.reserve(count);
    std::size_t cursor = 2;
    for (std::size_t i = 0; i < count; ++i) {
        // The cursor never passes the end, so this subtraction cannot wrap.
        if (bytes.size() - cursor < 2) return std::nullopt;
        const std::size_t length = readBigEndian<std::uint16_t>(bytes, cursor);
        cursor += 2;
        if (bytes.size() - cursor < length) return std::nullopt;
        result.sets.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(cursor),
                                 bytes.begin() + static_cast<std::ptrdiff_t>(cursor + length));
        cursor += length;
    }
    return result;
}

} // namespace tovi
