/*
 * Cleans a typed pairing code down to its digits and uses a running check digit to tell a wrong
 * length from a mistyped digit.
 */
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

// The running value picks the row and each digit the column of the next value. Digits 5, 7, 2 give
// 9, 7, 4, and a following 4 gives 0, since the diagonal is all zeros.
int checkDigit(std::span<const std::uint8_t> digits) {
    int interim = 0;
    for (const auto digit : digits) interim = table[static_cast<std::size_t>(interim)][digit % 10];
    return interim;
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
        // A code of the right length with a letter in it also reports length, not typo.
        if (c < '0' || c > '9') return Problem::length;
        digits.push_back(static_cast<std::uint8_t>(c - '0'));
    }
    if (checkDigit(digits) != 0) return Problem::typo;
    return cleaned;
}

} // namespace tovi::PairingCode
