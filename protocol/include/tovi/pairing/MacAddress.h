#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "tovi/core/Wire.h"
#include "tovi/core/WireHash.h"

namespace tovi {

// One way to reach the Mac from away, as the Mac lists it in its signed description.
struct MacAddress {
    static constexpr std::string_view vpn = "vpn";
    static constexpr std::string_view lan = "lan";
    static constexpr std::string_view internet = "internet";

    std::string host;
    std::optional<std::int64_t> port; // absent: the Mac's remotePort
    std::string kind;                 // other kinds are carried unchanged
    std::string via;                  // the Mac's own note, carried with the dial candidate

    static constexpr auto wireFields() {
        return std::tuple{Wire::field("host", &MacAddress::host), Wire::field("port", &MacAddress::port),
                          Wire::field("kind", &MacAddress::kind), Wire::field("via", &MacAddress::via)};
    }
    bool operator==(const MacAddress&) const = default;
};

} // namespace tovi

template <>
struct std::hash<tovi::MacAddress> : tovi::Wire::Hasher<tovi::MacAddress> {};
