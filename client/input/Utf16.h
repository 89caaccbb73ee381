#pragma once

// Conversions between the UTF-16 text that platform text input works in and the UTF-8 that input
// events carry. Ill-formed input (a lone surrogate, a broken byte) becomes U+FFFD.
#include <string>
#include <string_view>

namespace tovi::Utf16 {

std::string toUtf8(std::u16string_view text);
std::u16string fromUtf8(std::string_view text);

} // namespace tovi::Utf16
