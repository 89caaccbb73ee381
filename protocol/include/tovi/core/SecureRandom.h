#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace tovi {

// Fills the span with random bytes; false when the generator fails. Operations that draw random
// bytes take one, so tests can make their output reproducible.
using RandomSource = std::function<bool(std::span<std::uint8_t>)>;

// The operating system's cryptographically secure generator.
bool secureRandom(std::span<std::uint8_t> out);

} // namespace tovi
