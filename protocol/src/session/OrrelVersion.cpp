/*
 * Reads dotted version text into a list of numbers, prints it and orders it. The constructor
 * strips trailing zeros, so 1.2 and 1.2.0 hold the same components, and printing and comparing
 * read a missing component as zero.
 */
#include "tovi/session/OrrelVersion.h"

#include <algorithm>

#include "core/UnicodeText.h"

namespace tovi {

OrrelVersion::OrrelVersion(std::vector<std::int64_t> components) : components_(std::move(components)) {
    while (!components_.empty() && components_.back() == 0) components_.pop_back();
}

std::optional<OrrelVersion> OrrelVersion::parse(std::string_view input) {
    constexpr std::size_t maxPieces = 8;
    constexpr std::size_t maxDigits = 9; // fits any 32-bit value
    auto text = unicode::trimWhiteSpace(input);
    if (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.remove_prefix(1);
    // Everything from the first character that is neither a digit nor a dot is cut off, so
    // "v1.4.2-beta" is read as 1.4.2.
    const auto run =
        std::find_if(text.begin(), text.end(), [](char c) { return !(c == '.' || (c >= '0' && c <= '9')); });
    text = text.substr(0, static_cast<std::size_t>(run - text.begin()));
    while (!text.empty() && text.back() == '.') text.remove_suffix(1);
    // A trailing dot was forgiven above ("1.4." gives 1.4), but a leading one is refused, as is
    // text with no digits.
    if (text.empty() || text.front() == '.') return std::nullopt;

    std::vector<std::int64_t> components;
    std::size_t start = 0;
    while (true) {
        const auto dot = text.find('.', start);
        const auto piece = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // An empty piece ("1..2"), a piece of ten digits or a ninth piece fails the whole text;
        // nothing is shortened to fit.
        if (piece.empty() || piece.size() > maxDigits || components.size() == maxPieces) return std::nullopt;
        std::int64_t value = 0;
        for (const char c : piece) value = value * 10 + (c - '0');
        components.push_back(value);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return OrrelVersion(std::move(components));
}

std::string OrrelVersion::description() const {
    std::string out;
    // At least two numbers are printed: 3 becomes "3.0" and a version without components "0.0".
    const std::size_t count = std::max<std::size_t>(components_.size(), 2);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out += '.';
        out += std::to_string(i < components_.size() ? components_[i] : 0);
    }
    return out;
}

std::strong_ordering OrrelVersion::operator<=>(const OrrelVersion& other) const {
    const std::size_t count = std::max(components_.size(), other.components_.size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t mine = i < components_.size() ? components_[i] : 0;
        const std::int64_t theirs = i < other.components_.size() ? other.components_[i] : 0;
        if (mine != theirs) return mine <=> theirs;
    }
    return std::strong_ordering::equal;
}

} // namespace tovi
