/*
 * Holds the rules for names, folder paths, batches, chat lines and offer size that the channel
 * applies to what it sends and receives. Names and path components share one text check and differ
 * in how they treat a leading dot. Equality and duplicate checks go through a canonical key, so
 * different encodings of the same visible name count as one.
 */
#include "tovi/files/ToviFileRules.h"

#include "core/UnicodeText.h"

#include <algorithm>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace tovi::ToviFileRules {

namespace {


bool isControl(UChar32 scalar) {
    const auto type = u_charType(scalar);
    // Format characters are refused as well because they are invisible and can change how a name
    // is displayed, as direction marks do.
    return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

// A name or component apart from the leading-dot question.
bool validComponentText(std::string_view text) {
    // The limit counts UTF-8 bytes, not characters.
    if (text.empty() || text.size() > nameByteLimit) return false;
    if (text.find_first_of("/\\:") != std::string_view::npos) return false;
    return unicode::eachScalar(text, [](UChar32 scalar) { return !isControl(scalar); });
}

// The canonical decomposition, in UTF-8, as the key for equality.
std::string canonicalKey(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const auto* nfd = icu::Normalizer2::getNFDInstance(status);
    const auto source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    // If normalization fails, the raw text serves as the key, so comparison becomes exact.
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
        // One is added per component for its separator: "a" and "bc" count as 5, one more than the
        // joined path.
        total += component.size() + 1;
        if (total > pathByteLimit) return false;
        // Other names with a leading dot are allowed inside a folder, unlike in validName; these
        // two would refer to a directory itself or its parent.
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
        if (!validName(item.name) || item.size < 0 || (item.isFolder && item.size != 0)) return false;
        ids.push_back(item.id);
        names.push_back(canonicalKey(item.name));
    }
    // Sorting brings equal values together, so comparing neighbours finds every duplicate id or
    // name.
    std::sort(ids.begin(), ids.end());
    std::sort(names.begin(), names.end());
    return std::adjacent_find(ids.begin(), ids.end()) == ids.end() &&
           std::adjacent_find(names.begin(), names.end()) == names.end();
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    return a == b || canonicalKey(a) == canonicalKey(b);
}

std::optional<std::string> chatLine(std::string_view text) {
    // The limit applies before trimming, so surrounding white space counts towards it.
    if (text.size() > chatByteLimit) return std::nullopt;
    if (!unicode::isValidUtf8(text)) return std::nullopt;
    const auto trimmed = unicode::trimWhiteSpace(text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

bool fitsOfferLimit(const ToviFileChannelPacket& offer) {
    // Measures the packet by encoding it, so the item list and any escaping are included.
    return offer.encoded().size() <= offerByteLimit;
}

} // namespace tovi::ToviFileRules
