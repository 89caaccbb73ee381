#include "tovi/core/Base64.h"

#include <array>

namespace tovi::Base64 {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> makeReverse() {
    std::array<std::int8_t, 256> table{};
    table.fill(-1);
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}

constexpr auto reverse = makeReverse();

// Two symbols per lookup for 12 bits, and each symbol's 6 bits pre-shifted to its place in a
// quad, with bit 24 marking a symbol outside the alphabet.
struct Tables {
    std::array<std::uint16_t, 4096> pairs{};
    std::array<std::array<std::uint32_t, 256>, 4> shifted{};
};

constexpr Tables makeTables() {
    Tables t;
    for (int i = 0; i < 4096; ++i) {
        const auto high = static_cast<std::uint8_t>(alphabet[i >> 6]);
        const auto low = static_cast<std::uint8_t>(alphabet[i & 63]);
        // Stored so that writing the two bytes in memory order puts `high` first.
        t.pairs[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(high | (low << 8));
    }
    for (int place = 0; place < 4; ++place) {
        for (int c = 0; c < 256; ++c) {
            const int value = reverse[static_cast<std::size_t>(c)];
            t.shifted[static_cast<std::size_t>(place)][static_cast<std::size_t>(c)] =
                value < 0 ? 0x1000000u : static_cast<std::uint32_t>(value) << (18 - 6 * place);
        }
    }
    return t;
}

constexpr Tables tables = makeTables();

} // namespace

std::string encode(ByteView bytes) {
    std::string out(encodedLength(bytes.size()), '=');
    encodeInto(bytes, out.data());
    return out;
}

void encodeInto(ByteView bytes, char* to) {
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3, to += 4) {
        const std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        const std::uint16_t first = tables.pairs[n >> 12];
        const std::uint16_t second = tables.pairs[n & 0xFFF];
        to[0] = static_cast<char>(first & 0xFF);
        to[1] = static_cast<char>(first >> 8);
        to[2] = static_cast<char>(second & 0xFF);
        to[3] = static_cast<char>(second >> 8);
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        const std::uint32_t n = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
        to[0] = alphabet[(n >> 18) & 63];
        to[1] = alphabet[(n >> 12) & 63];
        to[2] = rest == 2 ? alphabet[(n >> 6) & 63] : '=';
        to[3] = '=';
    }
}

std::optional<Bytes> decode(std::string_view text) {
    Bytes out;
    if (!decodeInto(text, out)) return std::nullopt;
    return out;
}

bool decodeInto(std::string_view text, Bytes& out) {
    if (text.size() % 4 != 0) return false;
    out.resize(text.size() / 4 * 3);
    std::uint8_t* to = out.data();
    const auto* from = reinterpret_cast<const unsigned char*>(text.data());
    // Every quad but the last has no padding.
    const std::size_t full = text.empty() ? 0 : text.size() - 4;
    for (std::size_t i = 0; i < full; i += 4, to += 3) {
        const std::uint32_t n = tables.shifted[0][from[i]] | tables.shifted[1][from[i + 1]] |
                                tables.shifted[2][from[i + 2]] | tables.shifted[3][from[i + 3]];
        if (n & 0x1000000u) return false;
        to[0] = static_cast<std::uint8_t>(n >> 16);
        to[1] = static_cast<std::uint8_t>(n >> 8);
        to[2] = static_cast<std::uint8_t>(n);
    }
    if (text.empty()) return true;
    const std::size_t i = full;
    const std::size_t padding = text[i + 3] != '=' ? 0 : text[i + 2] == '=' ? 2 : 1;
    std::uint32_t n = 0;
    for (std::size_t j = 0; j < 4; ++j) {
        int value = 0;
        if (j < 4 - padding) {
            value = reverse[from[i + j]];
            if (value < 0) return false;
        }
        n = (n << 6) | static_cast<std::uint32_t>(value);
    }
    // The unused bits of the last symbol must be zero, so re-encoding gives the input back.
    if (padding == 2 && (n & 0xFFFF) != 0) return false;
    if (padding == 1 && (n & 0xFF) != 0) return false;
    to[0] = static_cast<std::uint8_t>(n >> 16);
    if (padding < 2) to[1] = static_cast<std::uint8_t>(n >> 8);
    if (padding < 1) to[2] = static_cast<std::uint8_t>(n);
    out.resize(out.size() - padding);
    return true;
}

} // namespace tovi::Base64
