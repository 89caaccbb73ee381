#include "StoredList.h"

namespace tovi::StoredList {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// Length of the well-formed sequence at `at`, or 0; `valid` is how many bytes of it were good.
std::size_t sequence(std::string_view text, std::size_t at, std::size_t& valid) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // range of the first continuation byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    }
    valid = 1;
    if (length == 0) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if (at + i >= text.size()) return 0;
        const unsigned char c = byte(at + i);
        if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF)) return 0;
        ++valid;
    }
    return length;
}

// Where the value that begins at `at` ends: the "," or the closing bracket after it at the top
// level, or npos when the text ends first or `budget` (bytes left to look at) runs out.
std::size_t valueEnd(std::string_view text, std::size_t at, std::size_t& budget) {
    int depth = 0;
    bool inString = false;
    for (; at < text.size(); ++at) {
        if (budget == 0) return std::string_view::npos;
        --budget;
        const char c = text[at];
        if (inString) {
            if (c == '\\') {
                ++at;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            if (depth == 0) return at;
            --depth;
        } else if (c == ',' && depth == 0) {
            return at;
        }
    }
    return std::string_view::npos;
}

// The next "{" from `from` on that follows a comma: where the next record may begin. The text's
// end when there is none.
std::size_t nextObject(std::string_view text, std::size_t from) {
    for (std::size_t at = from; at < text.size(); ++at) {
        if (text[at] != '{') continue;
        std::size_t before = at;
        while (before > 0 && isSpace(text[before - 1])) --before;
        if (before > 0 && text[before - 1] == ',') return at;
    }
    return text.size();
}

} // namespace

std::string validUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            out.push_back(text[at++]);
            continue;
        }
        std::size_t valid = 0;
        if (const auto length = sequence(text, at, valid)) {
            out.append(text.substr(at, length));
            at += length;
        } else {
            out.append(replacement); // one for the longest well-begun part
            at += valid;
        }
    }
    return out;
}

bool eachElement(std::string_view text, const std::function<bool(const Json&)>& take) {
    // Every retry after damage scans on from a later start; the bytes looked at in all are bounded
    // by a few times the text, so a damaged text costs linear time (and recovery stops there).
    std::size_t budget = 4 * text.size() + (std::size_t(1) << 16);
    std::size_t at = 0;
    const auto skipSpace = [&] {
        while (at < text.size() && isSpace(text[at])) ++at;
    };
    skipSpace();
    if (at >= text.size() || text[at] != '[') return false;
    ++at;
    skipSpace();
    if (at < text.size() && text[at] == ']') {
        ++at;
        skipSpace();
        return at == text.size();
    }
    bool whole = true;
    while (at < text.size()) {
        skipSpace();
        const std::size_t start = at;
        const std::size_t end = valueEnd(text, start, budget);
        if (budget == 0) return false;
        bool used = false;
        if (end != std::string_view::npos) {
            const auto element = trimmed(text.substr(start, end - start));
            budget -= std::min(budget, element.size());
            bool ok = false;
            const Json json = element.empty() ? Json() : Wire::parse(asBytes(element), ok);
            used = ok && take(json);
        }
        if (!used || text[end] == '}') {
            whole = false;
            at = nextObject(text, used ? end + 1 : start + 1);
            continue;
        }
        at = end + 1;
        if (text[end] == ',') continue;
        skipSpace();
        return whole && at == text.size();
    }
    return false;
}

} // namespace tovi::StoredList
