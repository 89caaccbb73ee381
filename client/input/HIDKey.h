#pragma once

// The HID usage of a typed character on a US layout: letters (either case), digits, unshifted
// punctuation, space, tab, return and backspace. Anything else has none.
#include <cstdint>
#include <optional>
#include <string_view>

namespace tovi::HIDKey {

// `character` is one character in UTF-8 ("\r\n" counts as return).
std::optional<std::uint16_t> usage(std::string_view character);

} // namespace tovi::HIDKey
