/*
 * Writes and reads the link that carries what pairing needs: identity, secret, name, port and
 * addresses. url() builds the text with escaped values. parse() trims its input, lets parseURL()
 * split and decode it, then checks the fields in a fixed order and reports the first one that
 * fails. Both make() and parse() derive the ID from the fingerprint, clean the name and cap the
 * address list.
 */
#include "tovi/pairing/PairLink.h"

#include <optional>

#include "tovi/session/AddressParser.h"
#include "tovi/core/Base64URL.h"
#include "tovi/identity/MacID.h"
#include "tovi/session/SafeText.h"

namespace tovi {

namespace {

constexpr std::string_view scheme = "velnortovi";
// The colon is added to the usual unreserved set; it is legal in a query and needs no escape.
constexpr std::string_view unreserved = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~:";

std::string percentEncoded(std::string_view value) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : value) {
        if (unreserved.find(c) != std::string_view::npos) {
            out.push_back(c);
        } else {
            // A plain char may be negative, which would make the shift a bad index. Byte 0xC3
            // splits into 12 and 3 and becomes "%C3".
            const auto byte = static_cast<unsigned char>(c);
            out.push_back('%');
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 15]);
        }
    }
    return out;
}

// ASCII only, so the result doesn't depend on the locale.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Length in bytes of a white-space or line-break character at the front or back of `text`.
std::size_t spaceAtFront(std::string_view text) {
    if (text.empty()) return 0;
    const auto c = static_cast<unsigned char>(text[0]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    for (const std::string_view space : {"\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004",
                                         "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029",
                                         "\u202F", "\u205F", "\u3000"}) {
        if (text.starts_with(space)) return space.size();
    }
    return 0;
}

std::size_t spaceAtBack(std::string_view text) {
    if (text.empty()) return 0;
    const auto c = static_cast<unsigned char>(text.back());
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    // The non-ASCII spaces are two or three bytes long. The width must match exactly: a no-break
    // space followed by "x" fills three bytes, but only two of them are space, so nothing is cut.
    for (const std::size_t width : {2u, 3u}) {
        if (text.size() >= width && spaceAtFront(text.substr(text.size() - width)) == width) return width;
    }
    return 0;
}

// Each pass removes one character; both helpers return 0 for empty text, which ends the loops.
std::string_view trimmed(std::string_view text) {
    while (const auto n = spaceAtFront(text)) text.remove_prefix(n);
    while (const auto n = spaceAtBack(text)) text.remove_suffix(n);
    return text;
}

// A byte that may stand in a URL as it is (RFC 3986 reserved and unreserved characters, and "%").
bool isURLByte(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    // "%" passes here, and percentDecoded() checks its digits later. Bytes outside ASCII are
    // refused and must come escaped.
    return std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(c) != std::string_view::npos;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isValidUTF8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        std::uint32_t scalar = 0;
        if (c < 0x80) {
            ++i;
            // The lead bytes left out below are continuation bytes, 0xC0 and 0xC1, which could
            // only start overlong forms, and those above 0xF4, which lie beyond Unicode.
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1, scalar = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2, scalar = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3, scalar = c & 0x07;
        } else {
            return false;
        }
        // i + extra is the index of the last byte needed: a three-byte lead at 0 in a two-byte
        // text gives 2 >= 2 and is refused.
        if (i + extra >= text.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            scalar = (scalar << 6) | (next & 0x3F);
        }
        // Refuses overlong forms, surrogates and values above U+10FFFF. E0 80 80 gives 0, below
        // 0x800. Two-byte forms need no test, as the lead C2 already starts at 0x80.
        if ((extra == 2 && (scalar < 0x800 || (scalar >= 0xD800 && scalar <= 0xDFFF))) ||
            (extra == 3 && (scalar < 0x10000 || scalar > 0x10FFFF))) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

// Percent-decoding; absent for a broken escape or for bytes that are not UTF-8.
std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Both digits must be there: "%4" has size 2, so 0 + 2 >= 2 is refused.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        // "%41" gives 4 * 16 + 1 = 65, the letter A. A plus sign stays a plus.
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    // Checked only at the end, because the bytes of one character can come from several escapes.
    if (!isValidUTF8(out)) return std::nullopt;
    return out;
}

struct QueryItem {
    std::string name;
    // Absent for "a", but present and empty for "a=".
    std::optional<std::string> value;
};

struct ParsedURL {
    std::string scheme;
    std::string host;
    std::string path;
    // Absent without a "?"; a bare "?" gives one item with an empty name.
    std::optional<std::vector<QueryItem>> items;
};

// scheme "://" host path ["?" query] ["#" fragment]; anything else is not a URL of ours.
std::optional<ParsedURL> parseURL(std::string_view text) {
    for (const char c : text) {
        if (!isURLByte(c)) return std::nullopt;
    }
    ParsedURL url;
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    url.scheme = std::string(text.substr(0, colon));
    for (std::size_t i = 0; i < url.scheme.size(); ++i) {
        const char c = url.scheme[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        // The first character must be a letter; digits, "+", "-" and "." may follow.
        if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) return std::nullopt;
    }
    std::string_view rest = text.substr(colon + 1);
    // The fragment goes first, since a "?" behind "#" belongs to it and starts no query.
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
    std::optional<std::string_view> query;
    if (const auto question = rest.find('?'); question != std::string_view::npos) {
        query = rest.substr(question + 1);
        rest = rest.substr(0, question);
    }
    // Without "//" the host stays empty, and parse() then refuses the link.
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const auto slash = rest.find('/');
        // A port isn't split off: "pair:80" stays whole as the host and won't match in parse().
        const auto host = percentDecoded(rest.substr(0, slash));
        if (!host) return std::nullopt;
        url.host = *host;
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    }
    // Decoding comes after the splitting, so an escaped "/", "?" or "&" is data and never a
    // separator.
    const auto path = percentDecoded(rest);
    if (!path) return std::nullopt;
    url.path = *path;
    if (query) {
        url.items.emplace();
        std::size_t start = 0;
        // The bound includes the size, so "a=1&" gives a second, empty item.
        while (start <= query->size()) {
            const auto end = std::min(query->find('&', start), query->size());
            const std::string_view item = query->substr(start, end - start);
            // Only the first "=" splits; later ones belong to the value.
            const auto equals = item.find('=');
            QueryItem parsed;
            const auto name = percentDecoded(item.substr(0, equals));
            if (!name) return std::nullopt;
            parsed.name = *name;
            if (equals != std::string_view::npos) {
                auto value = percentDecoded(item.substr(equals + 1));
                if (!value) return std::nullopt;
                parsed.value = std::move(*value);
            }
            url.items->push_back(std::move(parsed));
            start = end + 1;
        }
    }
    return url;
}

// The value of the item that occurs exactly once under `name`, when it is present and not empty.
std::optional<std::string> single(const std::vector<QueryItem>& items, std::string_view name) {
    const QueryItem* found = nullptr;
    for (const auto& item : items) {
        if (item.name != name) continue;
        // A repeated name gives nothing, even when both values agree, so no caller has to choose
        // between them.
        if (found) return std::nullopt;
        found = &item;
    }
    if (!found || !found->value || found->value->empty()) return std::nullopt;
    return found->value;
}

std::string cleanName(std::string_view name) {
    std::string cleaned = SafeText::label(name, PairLink::nameLimit);
    // The fallback covers a missing name as well as one that cleaning leaves empty.
    return cleaned.empty() ? "Mac" : cleaned;
}

} // namespace

PairLink PairLink::make(Bytes fingerprint, Bytes secret, std::string_view name, std::uint16_t port,
                        std::vector<ParsedAddress> addresses) {
    PairLink link;
    // The ID is computed before the fingerprint is moved away.
    link.macID = MacID::make(fingerprint);
    link.fingerprint = std::move(fingerprint);
    link.secret = std::move(secret);
    link.name = cleanName(name);
    link.port = port;
    // Addresses beyond the limit are dropped from the end, so the order is one of preference.
    if (addresses.size() > maxAddresses) addresses.resize(maxAddresses);
    link.addresses = std::move(addresses);
    return link;
}

std::string PairLink::url() const {
    std::vector<std::pair<std::string_view, std::string>> items{
        {"v", "1"},
        {"m", macID},
        {"k", Base64URL::encode(fingerprint)},
        {"s", Base64URL::encode(secret)},
        {"n", name},
        {"p", std::to_string(port)},
    };
    for (std::size_t i = 0; i < addresses.size() && i < maxAddresses; ++i) items.emplace_back("a", addresses[i].text());
    std::string out = std::string(scheme) + "://pair?";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out.push_back('&');
        out.append(items[i].first);
        out.push_back('=');
        // Keys are fixed letters; values are escaped, so an "&" in a name becomes "%26" and can't
        // start a new item.
        out.append(percentEncoded(items[i].second));
    }
    return out;
}

std::variant<PairLink, PairLink::Failure> PairLink::parse(std::string_view text) {
    const Failure notALink{Failure::Kind::notALink, {}};
    const auto url = parseURL(trimmed(text));
    if (!url) return notALink;
    if (!equalsIgnoringCase(url->scheme, scheme) || !equalsIgnoringCase(url->host, "pair")) return notALink;
    if (!url->path.empty() && url->path != "/") return notALink;
    if (!url->items) return notALink;
    const auto& items = *url->items;

    // Comes before the other fields, so a link of another version is reported as such and not as a
    // broken field. A missing or repeated "v" ends here too, since an absent value never equals
    // "1".
    if (single(items, "v") != "1") return Failure{Failure::Kind::version, {}};
    const auto m = single(items, "m");
    if (!m || !MacID::isWellFormed(*m)) return Failure::field("m");
    const auto k = single(items, "k");
    const auto fingerprint = k ? Base64URL::decode(*k) : std::nullopt;
    // The fingerprint must decode to exactly 32 bytes, the secret below to 16.
    if (!fingerprint || fingerprint->size() != 32) return Failure::field("k");
    const auto s = single(items, "s");
    const auto secret = s ? Base64URL::decode(*s) : std::nullopt;
    if (!secret || secret->size() != 16) return Failure::field("s");
    const auto p = single(items, "p");
    const auto port = p ? AddressParser::parsePort(*p) : std::nullopt;
    if (!port) return Failure::field("p");
    // "m" repeats what the fingerprint already determines, so a link whose two parts disagree is
    // refused.
    if (MacID::make(*fingerprint) != *m) return Failure{Failure::Kind::macIDMismatch, {}};

    std::vector<ParsedAddress> addresses;
    std::optional<std::string> name;
    for (const auto& item : items) {
        if (item.name == "a") {
            const std::string value = item.value.value_or("");
            auto parsed = AddressParser::parse(value);
            // Addresses past the limit are still parsed, so a malformed one anywhere refuses the
            // whole link. An "a" without a value is parsed as empty text.
            if (!std::holds_alternative<ParsedAddress>(parsed)) return Failure::address(value);
            if (addresses.size() < maxAddresses) addresses.push_back(std::get<ParsedAddress>(std::move(parsed)));
        } else if (item.name == "n" && !name) {
            name = item.value.value_or("");
        }
    }
    PairLink link;
    link.macID = MacID::make(*fingerprint);
    link.fingerprint = *fingerprint;
    link.secret = *secret;
    link.name = cleanName(name.value_or(""));
    link.port = *port;
    link.addresses = std::move(addresses);
    return link;
}

} // namespace tovi

std::size_t std::hash<tovi::PairLink>::operator()(const tovi::PairLink& link) const {
    std::size_t seed = std::hash<std::string>{}(link.macID);
    // The shifted seed makes the order of the calls count, so the fields must be mixed in the same
    // order each time. Addresses enter by their text, in list order.
    const auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    mix(std::hash<std::string_view>{}(tovi::asText(link.fingerprint)));
    mix(std::hash<std::string_view>{}(tovi::asText(link.secret)));
    mix(std::hash<std::string>{}(link.name));
    mix(link.port);
    for (const auto& address : link.addresses) mix(std::hash<std::string>{}(address.text()));
    return seed;
}
