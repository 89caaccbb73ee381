/*
 * Converts bytes to Base64 text with "=" padding and back. Both directions work on whole groups,
 * three bytes against four symbols, and treat the last group apart because it may be padded.
 * decode() is strict: a wrong length, a foreign character, misplaced padding or leftover bits give
 * nullopt rather than partial bytes.
 */
#include "tovi/Base64.h"

#include <array>

namespace tovi::Base64 {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Built at compile time with an entry for each byte value, so a lookup needs no range check. "="
// is not in the alphabet and stays -1, which is how padding inside the text gets rejected.
constexpr std::array<std::int8_t, 256> makeReverse() {
    std::array<std::int8_t, 256> table{};
    table.fill(-1);
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}

constexpr auto reverse = makeReverse();

} // namespace

std::string encode(ByteView bytes) {
    // Rounds up to whole groups and fills with "=", so the padding is already in place: 4 bytes
    // give (4 + 2) / 3 * 4 = 8 characters.
    std::string out((bytes.size() + 2) / 3 * 4, '=');
    char* to = out.data();
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3, to += 4) {
        const std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        to[0] = alphabet[(n >> 18) & 63];
        to[1] = alphabet[(n >> 12) & 63];
        to[2] = alphabet[(n >> 6) & 63];
        to[3] = alphabet[n & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // One byte left, 0x4D, gives n = 0x4D0000, whose top two groups of six bits are 19 and 16:
        // "TQ==".
        const std::uint32_t n = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
        to[0] = alphabet[(n >> 18) & 63];
        to[1] = alphabet[(n >> 12) & 63];
        if (rest == 2) to[2] = alphabet[(n >> 6) & 63]; // the rest stays "="
    }
    return out;
}

std::optional<Bytes> decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    Bytes out(text.size() / 4 * 3);
    std::uint8_t* to = out.data();
    const auto* from = reinterpret_cast<const unsigned char*>(text.data());
    // Every quad but the last has no padding.
    const std::size_t full = text.empty() ? 0 : text.size() - 4;
    for (std::size_t i = 0; i < full; i += 4, to += 3) {
        const int a = reverse[from[i]], b = reverse[from[i + 1]], c = reverse[from[i + 2]], d = reverse[from[i + 3]];
        // A single -1 makes the combined value negative, so one test covers all four symbols.
        if ((a | b | c | d) < 0) return std::nullopt;
        const auto n = static_cast<std::uint32_t>((a << 18) | (b << 12) | (c << 6) | d);
        to[0] = static_cast<std::uint8_t>(n >> 16);
        to[1] = static_cast<std::uint8_t>(n >> 8);
        to[2] = static_cast<std::uint8_t>(n);
    }
    if (text.empty()) return out;
    const std::size_t i = full;
    // "TQ==" has padding 2 and "TWE=" has 1. "TQ=A" counts as unpadded, and its "=" then fails the
    // lookup below.
    const std::size_t padding = text[i + 3] != '=' ? 0 : text[i + 2] == '=' ? 2 : 1;
    std::uint32_t n = 0;
    for (std::size_t j = 0; j < 4; ++j) {
        int value = 0;
        if (j < 4 - padding) {
            value = reverse[from[i + j]];
            if (value < 0) return std::nullopt;
        }
        n = (n << 6) | static_cast<std::uint32_t>(value);
    }
    // The unused bits of the last symbol must be zero, so re-encoding gives the input back.
    if (padding == 2 && (n & 0xFFFF) != 0) return std::nullopt;
    // "TWE=" passes and gives two bytes; "TWF=" leaves 0x40 in the low byte and is refused.
    if (padding == 1 && (n & 0xFF) != 0) return std::nullopt;
    to[0] = static_cast<std::uint8_t>(n >> 16);
    if (padding < 2) to[1] = static_cast<std::uint8_t>(n >> 8);
    if (padding < 1) to[2] = static_cast<std::uint8_t>(n);
    out.resize(out.size() - padding);
    return out;
}

} // namespace tovi::Base64
