#pragma once

#include <cstdint>

namespace tovi::OrrelProtocol {

// The protocol generation this library speaks; the host states its own in the window list.
inline constexpr std::int64_t current = 1;

} // namespace tovi::OrrelProtocol
