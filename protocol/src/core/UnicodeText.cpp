/*
 * Checks and trims UTF-8 text with ICU's character data. The two checks hand a test to eachScalar,
 * which also refuses ill-formed text, while trimming walks inwards from both ends by itself.
 */
#include "core/UnicodeText.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace tovi::unicode {
namespace {

std::int32_t lengthOf(std::string_view text) {
    // ICU's macros index with int32_t, so a larger size is capped here instead of wrapping to a
    // negative number.
    return static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
}

} // namespace

bool isValidUtf8(std::string_view text) {
    return eachScalar(text, [](UChar32) { return true; });
}

bool hasNoControlOrFormat(std::string_view text) {
    return eachScalar(text, [](UChar32 scalar) {
        const auto category = u_charType(scalar);
        return category != U_CONTROL_CHAR && category != U_FORMAT_CHAR;
    });
}

std::string_view trimWhiteSpace(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = lengthOf(text);
    std::int32_t begin = 0;
    while (begin < length) {
        std::int32_t next = begin;
        UChar32 scalar = 0;
        // This moves next past the scalar before it is judged, so begin follows only once the
        // scalar proves to be white space.
        U8_NEXT(bytes, next, length, scalar);
        if (scalar < 0 || !u_isUWhiteSpace(scalar)) break;
        begin = next;
    }
    std::int32_t end = length;
    // Stopping at begin means that text made wholly of white space gives an empty view.
    while (end > begin) {
        std::int32_t previous = end;
        UChar32 scalar = 0;
        U8_PREV(bytes, begin, previous, scalar);
        if (scalar < 0 || !u_isUWhiteSpace(scalar)) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

} // namespace tovi::unicode
