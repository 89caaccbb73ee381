#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovi {

// A typed host with an optional port, classified. Built by `AddressParser::parse`.
struct ParsedAddress {
    enum class Kind { ipv4, ipv6, name };

    // ipv4: the dotted address as typed; ipv6: the system converter's canonical text (lower case,
    // longest zero run as "::"); name: exactly as typed, letter case and one trailing dot kept.
    std::string host;
    std::optional<std::uint16_t> port; // 1...65535 when given
    Kind kind = Kind::name;

    // For display and dialing: an ipv6 host in brackets, then ":port" when there is a port.
    std::string text() const;

    bool operator==(const ParsedAddress&) const = default;
};

constexpr std::array<std::string_view, 3> wireNames(ParsedAddress::Kind) {
    return {"ipv4", "ipv6", "name"};
}

} // namespace tovi
