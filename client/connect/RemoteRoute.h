#pragma once

// How an away session reaches its Mac, and the words for it.

#include <optional>
#include <string>

namespace tovi {

struct RemoteRoute {
    enum class Kind { vpn, internet, address };
    Kind kind = Kind::address;
    std::optional<std::string> vpnName; // vpn only

    std::string phrase() const {
        switch (kind) {
        case Kind::vpn: return vpnName ? "through " + *vpnName : "through your VPN";
        case Kind::internet: return "over the internet";
        default: return "by address";
        }
    }
    bool operator==(const RemoteRoute&) const = default;
};

} // namespace tovi
