/*
 * Decides which file names, folder paths, batches and chat lines are acceptable. Single names and
 * path components share one text check, but the ban on a leading dot applies just to single names,
 * so a folder may contain hidden files. Names are compared by canonical decomposition, so two
 * encodings of one accented letter count as the same name.
 */
#include "tovi/ToviFileRules.h"

#include <algorithm>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace tovi::ToviFileRules {

namespace {

// Walks the scalars of `text`; false when it is not valid UTF-8 or `visit` refuses a scalar.
template <typename Visit>
bool eachScalar(std::string_view text, Visit visit) {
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

bool isControl(UChar32 scalar) {
    const auto type = u_charType(scalar);
    // Format characters are refused too, as some are invisible or, like U+202E, change the order
    // in which a name is displayed.
    return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

// A name or component apart from the leading-dot question.
bool validComponentText(std::string_view text) {
    // The limit counts bytes, not characters, and is tested before the scan.
    if (text.empty() || text.size() > nameByteLimit) return false;
    if (text.find_first_of("/\\:") != std::string_view::npos) return false;
    return eachScalar(text, [](UChar32 scalar) { return !isControl(scalar); });
}

// The canonical decomposition, in UTF-8, as the key for equality.
std::string canonicalKey(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const auto* nfd = icu::Normalizer2::getNFDInstance(status);
    const auto source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    // If ICU fails, the raw bytes serve as the key and comparison becomes exact. Normally U+00E9
    // and e followed by U+0301 both give the bytes 65 CC 81.
    if (U_FAILURE(status)) return std::string(text);
    const auto normal = nfd->normalize(source, status);
    if (U_FAILURE(status)) return std::string(text);
    std::string out;
    normal.toUTF8String(out);
    return out;
}

} // namespace

bool validName(std::string_view name) {
    if (name.empty() || name.front() == '.') return false;
    return validComponentText(name);
}

bool validComponents(const std::vector<std::string>& components) {
    if (components.empty() || components.size() > componentLimit) return false;
    std::size_t total = 0;
    for (const auto& component : components) {
        // The extra byte stands for a separator: "a" and "bc" count as 2 + 3 = 5.
        total += component.size() + 1;
        if (total > pathByteLimit) return false;
        // These would name the current or parent folder instead of an entry inside the transferred
        // one.
        if (component == "." || component == "..") return false;
        if (!validComponentText(component)) return false;
    }
    return true;
}

bool validBatch(const std::vector<ToviFileBatchItem>& items) {
    if (items.size() < 2) return false;
    std::vector<Uuid> ids;
    std::vector<std::string> names;
    ids.reserve(items.size());
    names.reserve(items.size());
    for (const auto& item : items) {
        // A folder must declare size zero.
        if (!validName(item.name) || item.size < 0 || (item.isFolder && item.size != 0)) return false;
        ids.push_back(item.id);
        names.push_back(canonicalKey(item.name));
    }
    // Sorting puts duplicates side by side, so one pass over neighbours finds them. Letter case is
    // not folded: "A" and "a" are different names.
    std::sort(ids.begin(), ids.end());
    std::sort(names.begin(), names.end());
    return std::adjacent_find(ids.begin(), ids.end()) == ids.end() &&
           std::adjacent_find(names.begin(), names.end()) == names.end();
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    return a == b || canonicalKey(a) == canonicalKey(b);
}

std::optional<std::string> chatLine(std::string_view text) {
    if (text.size() > chatByteLimit) return std::nullopt;
    std::vector<std::pair<std::size_t, UChar32>> scalars; // start offset of each scalar
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t at = 0;
    while (at < length) {
        const auto start = static_cast<std::size_t>(at);
        UChar32 scalar = 0;
        U8_NEXT(bytes, at, length, scalar);
        if (scalar < 0) return std::nullopt;
        scalars.emplace_back(start, scalar);
    }
    std::size_t first = 0;
    std::size_t last = scalars.size();
    while (first < last && u_isUWhiteSpace(scalars[first].second)) ++first;
    while (last > first && u_isUWhiteSpace(scalars[last - 1].second)) --last;
    if (first == last) return std::nullopt;
    const std::size_t begin = scalars[first].first;
    // The end is the start of the first trimmed scalar, or the end of the text if none was
    // trimmed. For " hi " the offsets are 0 to 3, begin is 1 and end is 3.
    const std::size_t end = last < scalars.size() ? scalars[last].first : text.size();
    return std::string(text.substr(begin, end - begin));
}

bool fitsOfferLimit(const ToviFileChannelPacket& offer) {
    // Measures the encoded packet, so the overhead of encoding counts towards the limit.
    return offer.encoded().size() <= offerByteLimit;
}

} // namespace tovi::ToviFileRules
