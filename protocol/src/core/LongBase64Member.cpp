/*
 * Finds one long Base64 string in a JSON object without decoding the whole object, and writes or
 * reads that string directly. The reader moves a cursor through the text, skips unwanted members
 * by their shape alone, and reports the wanted string as offsets. Filling splits an encoded shell
 * at its empty member and writes the Base64 there; decoding cuts the string out by the offsets and
 * undoes its escapes first when it has some.
 */
#include "core/LongBase64Member.h"

namespace tovi::LongBase64Member {

namespace {

// A minimal reader of the top level of one JSON object, enough to find one member's string.
// Anything it does not expect gives up, and the general decoder decides instead.
class TopLevel {
public:
    TopLevel(std::string_view text, std::string_view key) : text_(text), key_(key) {}

    std::optional<Found> member() {
        std::optional<Found> found;
        space();
        if (!take('{')) return std::nullopt;
        space();
        if (take('}')) return std::nullopt;
        for (;;) {
            space();
            const auto keyStart = at_;
            if (!skipString()) return std::nullopt;
            // The cursor is already past the closing quote, so two quotes come off: `"data"` read
            // from 1 to 7 leaves 4 characters.
            const auto key = text_.substr(keyStart + 1, at_ - keyStart - 2);
            // An escaped key might spell the member's name a second time.
            if (key.find('\\') != std::string_view::npos) return std::nullopt;
            space();
            if (!take(':')) return std::nullopt;
            space();
            if (key == key_) {
                if (found || !take('"')) return std::nullopt;
                const auto start = at_;
                const auto* begin = text_.data() + start;
                // The first quote is taken as the end. If it was escaped, a backslash stands right
                // before it and the scan below gives up.
                const auto* quote = static_cast<const char*>(std::memchr(begin, '"', text_.size() - start));
                if (!quote) return std::nullopt;
                const auto length = static_cast<std::size_t>(quote - begin);
                // The only escape a Base64 text may carry is "\/"; every other symbol is judged
                // by the Base64 decoder.
                bool escaped = false;
                for (const char* cursor = begin;;) {
                    const auto* slash =
                        static_cast<const char*>(std::memchr(cursor, '\\', static_cast<std::size_t>(quote - cursor)));
                    if (!slash) break;
                    if (slash + 1 >= quote || slash[1] != '/') return std::nullopt;
                    escaped = true;
                    cursor = slash + 2;
                }
                at_ = start + length;
                if (!take('"')) return std::nullopt;
                found = Found{start, at_ - 1, escaped};
            } else if (!skipValue(0)) {
                return std::nullopt;
            }
            space();
            if (take(',')) continue;
            if (!take('}')) return std::nullopt;
            space();
            // Anything but whitespace after the object leaves the verdict to the general decoder.
            if (at_ != text_.size()) return std::nullopt;
            return found;
        }
    }

private:
    bool take(char c) {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    // strchr also matches the zero that ends its set, so a zero byte in the text needs its own
    // test or it would pass as whitespace.
    void space() {
        while (at_ < text_.size() && std::strchr(" \t\r\n", text_[at_]) && text_[at_] != '\0') ++at_;
    }
    bool skipString() {
        if (!take('"')) return false;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') return true;
            // The escaped character is passed over so that `\"` does not end the string. The
            // cursor may move past the end here; the loop then stops and the string counts as
            // unfinished.
            if (c == '\\') ++at_;
        }
        return false;
    }
    // Skips any value; the general decoder checks it properly afterwards.
    bool skipValue(int depth) {
        // The depth limit bounds the recursion on deeply nested input.
        if (depth > 64 || at_ >= text_.size()) return false;
        const char c = text_[at_];
        if (c == '"') return skipString();
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            ++at_;
            space();
            if (take(close)) return true;
            for (;;) {
                space();
                if (c == '{') {
                    if (!skipString()) return false;
                    space();
                    if (!take(':')) return false;
                    space();
                }
                if (!skipValue(depth + 1)) return false;
                space();
                if (take(',')) continue;
                return take(close);
            }
        }
        // Numbers and words such as true run to the next delimiter; an empty run is no value.
        const auto start = at_;
        while (at_ < text_.size() && !std::strchr(",}] \t\r\n", text_[at_])) ++at_;
        return at_ > start;
    }

    std::string_view text_;
    std::string_view key_;
    std::size_t at_ = 0;
};

} // namespace

std::optional<Found> find(std::string_view text, std::string_view key) { return TopLevel(text, key).member(); }

std::optional<Bytes> fill(const Bytes& shell, std::string_view key, ByteView bytes, std::size_t headroom) {
    // Inside a JSON string every quote is escaped, so the first `"key":""` is the member itself.
    std::string empty;
    empty.reserve(key.size() + 5);
    // Matches only a member written without spaces around the colon, so the shell's encoder must
    // write it that way.
    empty.append("\"").append(key).append("\":\"\"");
    const auto at = asText(shell).find(empty);
    if (at == std::string_view::npos) return std::nullopt;
    // For the key `data` the pattern has 9 characters, so the split falls 8 after its start,
    // between the two quotes.
    const auto split = at + empty.size() - 1; // before the closing quote
    const auto length = Base64::encodedLength(bytes.size());
    Bytes out(headroom + shell.size() + length);
    auto* to = out.data() + headroom;
    std::memcpy(to, shell.data(), split);
    Base64::encodeInto(bytes, reinterpret_cast<char*>(to + split));
    std::memcpy(to + split + length, shell.data() + split, shell.size() - split);
    return out;
}

bool decodeInto(std::string_view text, const Found& found, Bytes& into) {
    auto base64 = text.substr(found.begin, found.end - found.begin);
    // Declared outside the branch because `base64` becomes a view of it and is used afterwards.
    std::string unescaped;
    if (found.escaped) {
        unescaped.reserve(base64.size());
        for (const char c : base64) {
            // The finder lets through no escape but "\/", so dropping each backslash is enough:
            // `ab\/c` becomes `ab/c`.
            if (c != '\\') unescaped.push_back(c);
        }
        base64 = unescaped;
    }
    return Base64::decodeInto(base64, into);
}

} // namespace tovi::LongBase64Member
