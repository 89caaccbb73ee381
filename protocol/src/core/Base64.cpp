/*
 * Turns bytes into padded Base64 text and back, accepting only text that encoding would itself
 * produce. Lookup tables are built at compile time; where the processor allows, AVX2 code takes
 * the bulk of a long input and table loops go on from the position it reports. Encoding then
 * writes the one or two leftover bytes with their padding. Decoding keeps the last quad out of the
 * bulk loops, because it alone may hold padding and needs a check on its unused bits.
 */
#include "tovi/core/Base64.h"

#include <array>

#if defined(__x86_64__)
#include <immintrin.h>
#define TOVI_BASE64_AVX2 1
#endif

namespace tovi::Base64 {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverts the alphabet: a symbol's byte gives its value from 0 to 63, and any other byte gives -1.
// That includes '=', so padding in a wrong place fails like a stray byte.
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
            // Place 0 shifts by 18 and place 3 by 0, so OR-ing one lookup from each place builds
            // the 24-bit group. The mark sits just above those bits and survives the OR, so one
            // test covers four symbols.
            t.shifted[static_cast<std::size_t>(place)][static_cast<std::size_t>(c)] =
                value < 0 ? 0x1000000u : static_cast<std::uint32_t>(value) << (18 - 6 * place);
        }
    }
    return t;
}

constexpr Tables tables = makeTables();

#if TOVI_BASE64_AVX2
// 24 bytes into 32 symbols at a time and back: each 3-byte group is spread over a 32-bit lane,
// its four 6-bit fields moved into separate bytes by multiplies, then offset into the alphabet
// by the range each value falls in. Decoding classifies each symbol by its two nibbles, which
// also finds any symbol outside the alphabet. Used on processors with AVX2, chosen at run time.
const bool hasAVX2 = __builtin_cpu_supports("avx2");

// Returns the bytes consumed, a multiple of 24 and so of whole 3-byte groups, and leaves the tail
// to the caller.
__attribute__((target("avx2"))) std::size_t encodeAVX2(const std::uint8_t* from, std::size_t length, char* to) {
    const __m256i spread = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10, //
                                            1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
    const __m256i shifts = _mm256_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                            '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0,
                                            'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                            '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    std::size_t done = 0;
    // Each step reads 28 bytes (two 16-byte loads 12 apart) and uses 24.
    for (; done + 28 <= length; done += 24, to += 32) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + done));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + done + 12));
        const __m256i in = _mm256_shuffle_epi8(_mm256_set_m128i(high, low), spread);
        // A high multiply by a power of two is a right shift that can differ per 16-bit half: the
        // first field moves down 10 bits into byte 0, the third down 6 into byte 2. The low
        // multiply below shifts left by 4 and 8, putting the second and fourth into bytes 1 and 3.
        const __m256i ac = _mm256_mulhi_epu16(_mm256_and_si256(in, _mm256_set1_epi32(0x0FC0FC00)),
                                              _mm256_set1_epi32(0x04000040));
        const __m256i bd = _mm256_mullo_epi16(_mm256_and_si256(in, _mm256_set1_epi32(0x003F03F0)),
                                              _mm256_set1_epi32(0x01000010));
        const __m256i values = _mm256_or_si256(ac, bd);
        // Saturation gives 0 for values up to 51, 1 to 10 for digits, 11 for '+' and 12 for '/';
        // values under 26 then move to 13 for the capitals. Value 62 gives 11, whose entry '+' -
        // 62 brings it to '+'.
        __m256i range = _mm256_subs_epu8(values, _mm256_set1_epi8(51));
        const __m256i upper = _mm256_cmpgt_epi8(_mm256_set1_epi8(26), values);
        range = _mm256_or_si256(range, _mm256_and_si256(upper, _mm256_set1_epi8(13)));
        const __m256i symbols = _mm256_add_epi8(_mm256_shuffle_epi8(shifts, range), values);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), symbols);
    }
    return done;
}

// Decodes whole 32-symbol blocks while the output has room for a full 32-byte store; the count
// of symbols taken, or nothing when a symbol outside the alphabet was met.
__attribute__((target("avx2"))) std::optional<std::size_t> decodeAVX2(const unsigned char* from, std::size_t length,
                                                                       std::uint8_t* to, std::size_t room) {
    const __m256i lowClass = _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                                              0x1B, 0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                              0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m256i highClass = _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                                               0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
                                               0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    const __m256i rolls = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, //
                                           0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i gather = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, //
                                            2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
    std::size_t done = 0;
    // A store writes 32 bytes though only 24 count, hence the test on `room`; the 8 extra zeros
    // are overwritten by what is decoded next. With 40 symbols and 33 bytes of room, one block is
    // taken and 8 symbols remain.
    for (std::size_t made = 0; done + 32 <= length && made + 32 <= room; done += 32, made += 24) {
        const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + done));
        const __m256i high = _mm256_and_si256(_mm256_srli_epi32(in, 4), _mm256_set1_epi8(0x0F));
        const __m256i low = _mm256_and_si256(in, _mm256_set1_epi8(0x0F));
        // A symbol is in the alphabet when its two class bytes share no bit. 'A' is 0x41 and gives
        // 0x11 and 0x04, which passes; '=' is 0x3D and gives 0x1B and 0x02, which share a bit.
        if (!_mm256_testz_si256(_mm256_shuffle_epi8(lowClass, low), _mm256_shuffle_epi8(highClass, high)))
            return std::nullopt;
        // '/' and '+' have the same high nibble but need different offsets. The compare yields -1
        // for '/', moving it to entry 1, so 47 + 16 is 63; '+' stays at entry 2, so 43 + 19 is 62.
        const __m256i slash = _mm256_cmpeq_epi8(in, _mm256_set1_epi8('/'));
        const __m256i values = _mm256_add_epi8(in, _mm256_shuffle_epi8(rolls, _mm256_add_epi8(slash, high)));
        // Joins the fields as first * 64 + second, then pair * 4096 + pair. "TWFu" is 19, 22, 5,
        // 46, giving 1238 and 366, then 0x4D616E. The shuffle puts its high byte first and the
        // permute closes the gap between the two halves.
        const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
        const __m256i groups = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
        const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(groups, gather), lanes);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + made), packed);
    }
    return done;
}
#endif

} // namespace

std::string encode(ByteView bytes) {
    std::string out(encodedLength(bytes.size()), '=');
    encodeInto(bytes, out.data());
    return out;
}

// `to` must have room for four symbols per started group of three bytes; no terminator is written.
void encodeInto(ByteView bytes, char* to) {
    std::size_t i = 0;
#if TOVI_BASE64_AVX2
    if (hasAVX2) {
        i = encodeAVX2(bytes.data(), bytes.size(), to);
        to += i / 3 * 4;
    }
#endif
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
    // One byte left gives two symbols, two bytes give three. 0x4D alone makes the values 19 and
    // 16, so "TQ==".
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

// Judges only the length and the trailing '=', not the symbols, so a result here does not mean
// that decoding will succeed. Eight symbols ending in "==" give 4.
std::optional<std::size_t> decodedLength(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    if (text.empty()) return 0;
    const std::size_t padding = text.back() != '=' ? 0 : text[text.size() - 2] == '=' ? 2 : 1;
    return text.size() / 4 * 3 - padding;
}

// On false, `out` may already be resized and partly written. `text` must not lie in `out`, which
// changes while the text is still being read.
bool decodeInto(std::string_view text, Bytes& out) {
    if (text.size() % 4 != 0) return false;
    out.resize(text.size() / 4 * 3);
    std::uint8_t* to = out.data();
    const auto* from = reinterpret_cast<const unsigned char*>(text.data());
    // Every quad but the last has no padding.
    const std::size_t full = text.empty() ? 0 : text.size() - 4;
    std::size_t start = 0;
#if TOVI_BASE64_AVX2
    if (hasAVX2) {
        const auto taken = decodeAVX2(from, full, to, out.size());
        if (!taken) return false;
        start = *taken;
        to += start / 4 * 3;
    }
#endif
    for (std::size_t i = start; i < full; i += 4, to += 3) {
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
    // With one '=' the low 8 bits are its own 6 and the 2 spare bits of the third symbol: "TWE="
    // gives 0x4D6100 and passes, "TWF=" gives 0x4D6140 and fails.
    if (padding == 1 && (n & 0xFF) != 0) return false;
    to[0] = static_cast<std::uint8_t>(n >> 16);
    if (padding < 2) to[1] = static_cast<std::uint8_t>(n >> 8);
    if (padding < 1) to[2] = static_cast<std::uint8_t>(n);
    out.resize(out.size() - padding);
    return true;
}

} // namespace tovi::Base64
