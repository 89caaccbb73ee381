/*
 * Plain data whose members are bound to their wire names in one tuple, with memberwise equality
 * and a hash beside it so that values can be compared and used as unordered keys.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "tovi/pairing/MacAddress.h"
#include "tovi/core/Wire.h"
#include "tovi/core/WireHash.h"

namespace tovi {

// The Mac's description of itself, sent signed (SignedMacInfo) under the kind macInfo.
struct MacInfo {
    std::int64_t v = 0;
    std::string macID;
    std::string name;
    double issuedAt = 0; // seconds since 1970 UTC
    bool remoteAccess = false;
    // Stands in for the port of an entry in `addresses` that carries none of its own.
    std::int64_t remotePort = 0;
    bool internet = false;
    std::vector<MacAddress> addresses;
    // Absent and empty are different values here: the two compare unequal.
    std::optional<std::vector<std::string>> macAddresses; // hardware addresses, for waking the Mac

    // A new member needs its own entry here; the defaulted equality picks it up by itself, this
    // tuple does not.
    static constexpr auto wireFields() {
        return std::tuple{Wire::field("v", &MacInfo::v),
                          Wire::field("macID", &MacInfo::macID),
                          Wire::field("name", &MacInfo::name),
                          Wire::field("issuedAt", &MacInfo::issuedAt),
                          Wire::field("remoteAccess", &MacInfo::remoteAccess),
                          Wire::field("remotePort", &MacInfo::remotePort),
                          Wire::field("internet", &MacInfo::internet),
                          Wire::field("addresses", &MacInfo::addresses),
                          Wire::field("macAddresses", &MacInfo::macAddresses)};
    }
    bool operator==(const MacInfo&) const = default;
};

} // namespace tovi

template <>
struct std::hash<tovi::MacInfo> : tovi::Wire::Hasher<tovi::MacInfo> {};
