#pragma once

// Library-private text helpers on ICU's character data.
#include <climits>
#include <cstdint>
#include <string_view>

#include <unicode/utf8.h>

namespace tovi::unicode {

bool isValidUtf8(std::string_view text);

// Calls `visit(scalar)` for each scalar of `text` in order; false when `text` is not valid UTF-8
// or `visit` refuses a scalar.
template <typename Visit>
bool eachScalar(std::string_view text, Visit visit) {
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) return false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t at = 0;
    while (at < length) {
        UChar32 scalar = 0;
        U8_NEXT(bytes, at, length, scalar);
        if (scalar < 0 || !visit(scalar)) return false;
    }
    return true;
}

// Valid UTF-8 none of whose scalars is a control (Cc) or format (Cf) character.
bool hasNoControlOrFormat(std::string_view text);

// `text` without Unicode white space (line breaks included) at either end. Ill-formed bytes
// count as other characters.
std::string_view trimWhiteSpace(std::string_view text);

} // namespace tovi::unicode
