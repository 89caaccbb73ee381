#pragma once

// Library-private text helpers on ICU's character data.
#include <string_view>

namespace tovi::unicode {

bool isValidUtf8(std::string_view text);

// `text` without Unicode white space (line breaks included) at either end. Ill-formed bytes
// count as other characters.
std::string_view trimWhiteSpace(std::string_view text);

} // namespace tovi::unicode
