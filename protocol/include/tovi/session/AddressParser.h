#pragma once

// Strict parsing of a host address typed by a person, with an optional port.
//
// Only text that means one thing passes: IPv4 in the plain four-part dotted form, IPv6 through
// the system converter (normalised; an IPv4-mapped address reads as IPv4), host names by the
// host-name rules. Interface zones ("%") are refused, IPv6 with a port must be bracketed, and a
// pasted pairing link is reported as such. Text the system would read as an IPv4 number in
// another notation (0x7f.1, 127.1, one hexadecimal number) is refused rather than taken as a
// name. Text that is not valid UTF-8, or longer than 2 GiB, is `malformed`.
//
// Pure functions, callable from any thread; nothing is thrown or logged.
#include <optional>
#include <string_view>
#include <variant>

#include "tovi/session/ParsedAddress.h"

namespace tovi::AddressParser {

// What is wrong with a text, decided by the first rule that rejects it.
enum class Failure {
    empty,       // nothing but white space
    malformed,   // inner space or control character, empty host, junk after a bracketed address
    zone,        // contains "%"
    ipv4,        // digits and dots that are not a four-part address, or another IPv4 notation
    ipv6,        // two or more colons, or a leading "[", without a valid IPv6 address
    name,        // breaks the host-name rules
    port,        // empty, longer than five, not digits, or outside 1...65535
    pairingLink, // starts with the pairing-link scheme, in any letter case
};

using Result = std::variant<ParsedAddress, Failure>;

Result parse(std::string_view text);

// A port text: one to five ASCII digits (leading zeros allowed) with a value of 1...65535.
std::optional<std::uint16_t> parsePort(std::string_view text);

// A host without port or brackets: strict dotted IPv4 or a host name.
Result hostOnly(std::string_view host);

// Labels of 1 to 63 ASCII letters, digits and "-" (not at either end), 1 to 253 characters in
// all, one trailing "." allowed.
bool isName(std::string_view host);

} // namespace tovi::AddressParser
