#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "tovi/core/SecureRandom.h"

// The 12-digit code a Mac shows for pairing: 11 random digits and a Damm check digit, which
// catches every single wrong digit and every swap of two neighbours.
namespace tovi::PairingCode {

inline constexpr std::size_t length = 12;

enum class Problem { length, typo };

// The standard Damm quasigroup; the interim starts at 0 and becomes table[interim][digit].
extern const std::array<std::array<std::uint8_t, 10>, 10> table;

// Host side. Digits come from random bytes below 250 only, so each digit is equally likely.
std::optional<std::string> generate(const RandomSource& random = secureRandom);

// Damm interim over digits 0-9 (0 for none).
int checkDigit(std::span<const std::uint8_t> digits);

// Drops spaces, hyphens and no-break spaces, nothing else; then 12 ASCII digits whose Damm
// interim is 0 give the digits.
std::variant<std::string, Problem> check(std::string_view typed);

// Host side: runs of 4 characters from the front, joined with one space.
std::string grouped(std::string_view code);

} // namespace tovi::PairingCode
