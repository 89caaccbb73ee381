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

// Damm interim over digits 0-9 (0 for none).
int checkDigit(std::span<const std::uint8_t> digits);

// Drops spaces, hyphens and no-break spaces, nothing else; then 12 ASCII digits whose Damm
// interim is 0 give the digits.
std::variant<std::string, Problem> check(std::string_view typed);

} // namespace tovi::PairingCode
