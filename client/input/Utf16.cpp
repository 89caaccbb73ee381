/*
 * Converts text between UTF-16 and UTF-8 through ICU, sizing each buffer for the worst case and
 * trimming it to the length ICU reports.
 */
#include "input/Utf16.h"

#include <cstdint>
#include <limits>

#include <unicode/ustring.h>

namespace tovi::Utf16 {

std::string toUtf8(std::u16string_view text) {
    if (text.empty()) return {};
    // One UTF-16 unit needs at most three bytes (a surrogate pair is two units for four), so the
    // limit of a third keeps the buffer's size within ICU's 32-bit capacity.
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 3)) return {};
    const auto length = static_cast<std::int32_t>(text.size());
    std::string out(text.size() * 3, '\0');
    std::int32_t written = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), static_cast<std::int32_t>(out.size()), &written, text.data(), length, 0xFFFD,
                       nullptr, &status);
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<std::size_t>(written));
    return out;
}

std::u16string fromUtf8(std::string_view text) {
    if (text.empty()) return {};
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return {};
    const auto length = static_cast<std::int32_t>(text.size());
    std::u16string out(text.size(), u'\0'); // never more units than bytes
    std::int32_t written = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(out.data(), static_cast<std::int32_t>(out.size()), &written, text.data(), length, 0xFFFD,
                         nullptr, &status);
    // Plain ASCII fills the buffer exactly, leaving no room for a terminator; ICU reports that as
    // a warning, which does not count as failure.
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<std::size_t>(written));
    return out;
}

} // namespace tovi::Utf16
