#include "tovi/session/SafeText.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace tovi::SafeText {
namespace {

bool isSeparator(UChar32 scalar) {
    if (u_hasBinaryProperty(scalar, UCHAR_WHITE_SPACE)) return true;
    const auto category = u_charType(scalar);
    return category == U_LINE_SEPARATOR || category == U_PARAGRAPH_SEPARATOR;
}

bool isDropped(UChar32 scalar) {
    switch (u_charType(scalar)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
        return true;
    default:
        return false;
    }
}

// Pass 1: separators folded to single spaces between kept scalars, hidden scalars dropped.
std::string clean(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pendingSpace = false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    std::int32_t offset = 0;
    while (offset < length) {
        const std::int32_t start = offset;
        UChar32 scalar = 0;
        U8_NEXT(bytes, offset, length, scalar);
        if (scalar < 0) continue; // ill-formed bytes
        if (isSeparator(scalar)) {
            pendingSpace = !out.empty();
            continue;
        }
        if (isDropped(scalar)) continue;
        if (pendingSpace) out.push_back(' ');
        out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
        pendingSpace = false;
    }
    return out;
}

struct BreakIteratorCloser {
    void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};

} // namespace

std::string label(std::string_view text, std::size_t limit) {
    std::string out = clean(text);
    // A text of at most `limit` bytes has at most `limit` clusters.
    if (out.size() <= limit) return out;

    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, out.data(), static_cast<std::int64_t>(out.size()), &status);
    std::unique_ptr<UBreakIterator, BreakIteratorCloser> clusters(
        ubrk_open(UBRK_CHARACTER, nullptr, nullptr, 0, &status));
    if (U_SUCCESS(status)) ubrk_setUText(clusters.get(), utext, &status);
    if (U_FAILURE(status)) {
        // ICU without its break data: nothing sensible can be cut, so nothing is shown.
        utext_close(utext);
        return {};
    }

    // Boundaries of the first `limit` clusters; more than that means the text is cut.
    std::vector<std::size_t> ends;
    ends.reserve(limit + 1);
    std::int32_t boundary = ubrk_first(clusters.get());
    bool longer = false;
    while ((boundary = ubrk_next(clusters.get())) != UBRK_DONE) {
        if (ends.size() == limit) {
            longer = true;
            break;
        }
        ends.push_back(static_cast<std::size_t>(boundary));
    }
    clusters.reset();
    utext_close(utext);
    if (!longer) return out;

    // Drop clusters that are exactly one space from the end of the kept part.
    std::size_t kept = ends.size();
    while (kept > 0) {
        const std::size_t begin = kept >= 2 ? ends[kept - 2] : 0;
        if (ends[kept - 1] - begin == 1 && out[begin] == ' ') {
            --kept;
        } else {
            break;
        }
    }
    out.resize(kept == 0 ? 0 : ends[kept - 1]);
    return out;
}

std::string unicodeVersion() {
    UVersionInfo version{};
    u_getUnicodeVersion(version);
    char text[U_MAX_VERSION_STRING_LENGTH] = {};
    u_versionToString(version, text);
    return text;
}

} // namespace tovi::SafeText
