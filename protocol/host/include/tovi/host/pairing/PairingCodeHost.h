#pragma once

// The host's side of the pairing code: making one and showing it (the rules are PairingCode.h).

#include <optional>
#include <string>
#include <string_view>

#include "tovi/core/SecureRandom.h"
#include "tovi/pairing/PairingCode.h"

namespace tovi::PairingCode {

// Host side. Digits come from random bytes below 250 only, so each digit is equally likely.
std::optional<std::string> generate(const RandomSource& random = secureRandom);

// Host side: runs of 4 characters from the front, joined with one space.
std::string grouped(std::string_view code);

} // namespace tovi::PairingCode
