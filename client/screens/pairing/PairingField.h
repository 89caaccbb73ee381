#pragma once

// The text rule of the pairing code field: whatever was typed or pasted becomes at most 12 ASCII
// digits in groups of four joined by single spaces. Applying it to its own result changes
// nothing, so a field that writes back only a different text never loops.

#include <string>
#include <string_view>

namespace tovi::PairingField {

std::string grouped(std::string_view text);

} // namespace tovi::PairingField
