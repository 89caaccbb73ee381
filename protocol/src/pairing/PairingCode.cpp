#include "tovi/pairing/PairingCode.h"

#include <vector>

namespace tovi::PairingCode {

const std::array<std::array<std::uint8_t, 10>, 10> table{{
    {0, 3, 1, 7, 5, 9, 8, 6, 4, 2},
    {7, 0, 9, 2, 1, 5, 4, 8, 6, 3},
    {4, 2, 0, 6, 8, 7, 1, 3, 5, 9},
    {1, 7, 5, 0, 9, 8, 3, 4, 2, 6},
    {6, 1, 2, 3, 0, 4, 5, 9, 7, 8},
    {3, 6, 7, 4, 2, 0, 9, 5, 8, 1},
    {5, 8, 6, 9, 7, 2, 0, 1, 3, 4},
    {8, 9, 4, 5, 3, 6, 2, 0, 1, 7},
    {9, 4, 3, 8, 6, 1, 7, 2, 0, 5},
    {2, 5, 8, 1, 4, 3, 6, 7, 9, 0},
}};

int checkDigit(std::span<const std::uint8_t> digits) {
    int interim = 0;
    for (const auto digit : digits) interim = table[static_cast<std::size_t>(interim)][digit % 10];
    return interim;
}

std::optional<std::string> generate(const RandomSource& random) {
    if (!random) return std::nullopt;
    std::vector<std::uint8_t> digits;
    // Each draw keeps about 97% of its bytes; the bound only guards against a broken source.
    for (int draw = 0; digits.size() < length - 1 && draw < 1000; ++draw) {
        std::array<std::uint8_t, 16> bytes{};
        if (!random(bytes)) return std::nullopt;
        for (const auto byte : bytes) {
            if (byte > 249 || digits.size() == length - 1) continue;
            digits.push_back(byte % 10);
        }
    }
    if (digits.size() != length - 1) return std::nullopt;
    digits.push_back(static_cast<std::uint8_t>(checkDigit(digits)));
    std::string code;
    for (const auto digit : digits) code.push_back(static_cast<char>('0' + digit));
    return code;
}

std::variant<std::string, Problem> check(std::string_view typed) {
    std::string cleaned;
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const char c = typed[i];
        if (c == ' ' || c == '-') continue;
        if (static_cast<unsigned char>(c) == 0xC2 && i + 1 < typed.size() && static_cast<unsigned char>(typed[i + 1]) == 0xA0) {
            ++i; // U+00A0
            continue;
        }
        cleaned.push_back(c);
    }
    if (cleaned.size() != length) return Problem::length;
    std::vector<std::uint8_t> digits;
    for (const char c : cleaned) {
        if (c < '0' || c > '9') return Problem::length;
        digits.push_back(static_cast<std::uint8_t>(c - '0'));
    }
    if (checkDigit(digits) != 0) return Problem::typo;
    return cleaned;
}

std::string grouped(std::string_view code) {
    std::string out;
    for (std::size_t i = 0; i < code.size(); i += 4) {
        if (i > 0) out.push_back(' ');
        out.append(code.substr(i, 4));
    }
    return out;
}

} // namespace tovi::PairingCode
