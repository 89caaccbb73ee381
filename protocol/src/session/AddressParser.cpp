/*
 * Reads typed text as a host with an optional port and returns either a ParsedAddress or the kind
 * of failure. parse trims white space, refuses characters that have no place in an address, then
 * picks a path by brackets and the number of colons. Bracketed text and text with two or more
 * colons go to ipv6Address, the rest to hostOnly, which tries IPv4 before names. withPort adds the
 * port last, so a host failure stands ahead of a port failure.
 */
#include "tovi/session/AddressParser.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace tovi::AddressParser {
namespace {

constexpr std::string_view pairingScheme = "velnortovi:";

struct Scalar {
    std::size_t offset;
    std::size_t length;
    UChar32 value; // negative for ill-formed bytes
};

std::vector<Scalar> scalars(std::string_view text) {
    std::vector<Scalar> out;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    std::int32_t offset = 0;
    while (offset < length) {
        const std::int32_t start = offset;
        UChar32 value = 0;
        // Moves offset past at least one byte even when the bytes are ill-formed, so the loop
        // ends.
        U8_NEXT(bytes, offset, length, value);
        out.push_back({static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start), value});
    }
    return out;
}

bool isWhiteSpace(UChar32 value) {
    return value >= 0 && u_isUWhiteSpace(value);
}

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isAsciiAlnum(char c) {
    return isAsciiDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Only text is lowered, so prefix must be given in lower case.
bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// Keeps empty labels so that callers can refuse stray dots: "a..b" gives "a", "" and "b", and
// empty text gives one empty label.
std::vector<std::string_view> splitDots(std::string_view text) {
    std::vector<std::string_view> labels;
    std::size_t start = 0;
    while (true) {
        const auto dot = text.find('.', start);
        if (dot == std::string_view::npos) {
            labels.push_back(text.substr(start));
            return labels;
        }
        labels.push_back(text.substr(start, dot - start));
        start = dot + 1;
    }
}

std::string_view dropOneTrailingDot(std::string_view text) {
    if (!text.empty() && text.back() == '.') text.remove_suffix(1);
    return text;
}

// The IPv6 check: the system converter decides; mapped IPv4 reads as IPv4.
std::optional<ParsedAddress> ipv6Address(std::string_view text) {
    if (text.empty() || text.find('%') != std::string_view::npos) return std::nullopt;
    const std::string copy(text);
    in6_addr address{};
    if (inet_pton(AF_INET6, copy.c_str(), &address) != 1) return std::nullopt;
    const auto* bytes = address.s6_addr;
    const bool mapped =
        std::all_of(bytes, bytes + 10, [](std::uint8_t b) { return b == 0; }) && bytes[10] == 0xFF && bytes[11] == 0xFF;
    if (mapped) {
        const std::string host = std::to_string(bytes[12]) + "." + std::to_string(bytes[13]) + "." +
                                 std::to_string(bytes[14]) + "." + std::to_string(bytes[15]);
        return ParsedAddress{host, std::nullopt, ParsedAddress::Kind::ipv4};
    }
    std::array<char, INET6_ADDRSTRLEN> buffer{};
    // Writing the address back from its bytes gives different spellings of one address the same
    // host text.
    if (inet_ntop(AF_INET6, &address, buffer.data(), buffer.size()) == nullptr) return std::nullopt;
    return ParsedAddress{std::string(buffer.data()), std::nullopt, ParsedAddress::Kind::ipv6};
}

Result withPort(Result host, std::string_view portText) {
    auto* address = std::get_if<ParsedAddress>(&host);
    if (!address) return host;
    const auto port = parsePort(portText);
    if (!port) return Failure::port;
    address->port = port;
    return host;
}

} // namespace

std::optional<std::uint16_t> parsePort(std::string_view text) {
    // At most five digits keeps the sum within unsigned. Leading zeros pass, so 00080 is port 80,
    // while 0 is refused below.
    if (text.empty() || text.size() > 5) return std::nullopt;
    unsigned value = 0;
    for (const char c : text) {
        if (!isAsciiDigit(c)) return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value < 1 || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

bool isName(std::string_view host) {
    const auto name = dropOneTrailingDot(host);
    if (name.empty() || name.size() > 253) return false;
    for (const auto label : splitDots(name)) {
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        if (!std::all_of(label.begin(), label.end(), [](char c) { return isAsciiAlnum(c) || c == '-'; })) return false;
    }
    return true;
}

Result hostOnly(std::string_view host) {
    if (host.empty()) return Failure::malformed;
    const auto labels = splitDots(dropOneTrailingDot(host));
    const bool numeric = std::all_of(labels.begin(), labels.end(), [](std::string_view label) {
        // The empty test matters because all_of is true for a label with no characters.
        return !label.empty() && std::all_of(label.begin(), label.end(), isAsciiDigit);
    });
    if (numeric) {
        // The dot dropped for the split still counts here, so four numbers with a dot at the end
        // are refused, as is 1.2.3.
        if (host.back() == '.' || labels.size() != 4) return Failure::ipv4;
        for (const auto label : labels) {
            // Three digits at most keep stoi in range. A leading zero is refused because some
            // readers take it as octal, where 010 is 8.
            if (label.size() > 3 || (label.size() > 1 && label.front() == '0')) return Failure::ipv4;
            if (std::stoi(std::string(label)) > 255) return Failure::ipv4;
        }
        return ParsedAddress{std::string(host), std::nullopt, ParsedAddress::Kind::ipv4};
    }
    // Other notations the system resolver would read as an IPv4 number are refused.
    const std::string copy(host);
    in_addr ignored{};
    // 0x10.1 would otherwise pass isName, since its labels are only letters and digits.
    if (inet_aton(copy.c_str(), &ignored) != 0) return Failure::ipv4;
    if (isName(host)) return ParsedAddress{std::string(host), std::nullopt, ParsedAddress::Kind::name};
    return Failure::name;
}

Result parse(std::string_view input) {
    // No one types 2 GiB; the scalar offsets below are 32-bit.
    if (input.size() > INT32_MAX) return Failure::malformed;
    const auto all = scalars(input);
    // Trimming goes by scalar, not byte, so a multi-byte space is removed whole.
    auto first = all.begin();
    auto last = all.end();
    while (first != last && isWhiteSpace(first->value)) ++first;
    while (last != first && isWhiteSpace((last - 1)->value)) --last;
    if (first == last) return Failure::empty;
    const std::string_view text = input.substr(first->offset, (last - 1)->offset + (last - 1)->length - first->offset);

    // Tested before the character checks, so a pairing link gets its own answer even with odd
    // characters in it.
    if (startsWithIgnoringAsciiCase(text, pairingScheme)) return Failure::pairingLink;
    for (auto it = first; it != last; ++it) {
        // Ill-formed bytes have a negative value, so the first test refuses them too.
        if (it->value < 0x20 || it->value == 0x7F || isWhiteSpace(it->value)) return Failure::malformed;
    }
    if (text.find('%') != std::string_view::npos) return Failure::zone;

    if (text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string_view::npos) return Failure::ipv6;
        // The outcome is held back so that stray text after the bracket is reported as malformed
        // even when the address is bad too.
        const auto address = ipv6Address(text.substr(1, close - 1));
        const auto rest = text.substr(close + 1);
        if (rest.empty()) {
            if (!address) return Failure::ipv6;
            return *address;
        }
        if (rest.front() != ':') return Failure::malformed;
        if (!address) return Failure::ipv6;
        return withPort(*address, rest.substr(1));
    }

    const auto colons = std::count(text.begin(), text.end(), ':');
    // Without brackets a port could not be told from the last group of an IPv6 address, so none is
    // read here.
    if (colons >= 2) {
        const auto address = ipv6Address(text);
        if (!address) return Failure::ipv6;
        return *address;
    }
    if (colons == 1) {
        const auto colon = text.find(':');
        // "a:22" gives host a and port 22. "a:" has an empty port and fails as port; ":22" has an
        // empty host and is malformed.
        return withPort(hostOnly(text.substr(0, colon)), text.substr(colon + 1));
    }
    return hostOnly(text);
}

} // namespace tovi::AddressParser
