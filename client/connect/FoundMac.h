#pragma once

// Where a Mac is and how the live session reaches it: a row of the connect screen, the live
// route, and the away part of a route with the words that describe it.

#include <optional>
#include <string>
#include <variant>

#include "connect/DiscoveryTypes.h"
#include "connect/SessionConnection.h"

namespace tovi {

struct FoundMac {
    enum class Route { network, direct, remote };

    std::string name;
    std::optional<DialEndpoint> endpoint; // absent for away rows
    Route route = Route::network;
    std::optional<std::string> macID;       // recognised by its tag, or the saved Mac of an away row
    std::optional<std::string> savedByName; // matched only by its Bonjour name
    bool carriesTag = false;
    std::optional<DiscoveryPolicy::Method> method;
    std::optional<net::NetworkInterface> wired;
    std::optional<net::NetworkInterface> wifi;
    DiscoveryPolicy::HomeDoor door = DiscoveryPolicy::HomeDoor::plain;
    DiscoveryPolicy::RowWord homeWord;

    // "remote:" + Mac id (or name); "network:" or "direct:" + name.
    std::string id() const;
    bool operator==(const FoundMac&) const = default;
};

std::string_view routeText(FoundMac::Route route);
// Exactly "network", "direct" or "remote".
std::optional<FoundMac::Route> routeFromText(std::string_view text);

struct RemoteRoute {
    struct Vpn {
        std::optional<std::string> name;
        bool operator==(const Vpn&) const = default;
    };
    struct Internet {
        bool operator==(const Internet&) const = default;
    };
    struct Address {
        bool operator==(const Address&) const = default;
    };
    std::variant<Vpn, Internet, Address> value;

    // How an away session travels, for the settings panel.
    std::string phrase() const;
    bool operator==(const RemoteRoute&) const = default;
};

struct SessionRoute {
    struct Network {
        bool operator==(const Network&) const = default;
    };
    struct Direct {
        bool operator==(const Direct&) const = default;
    };
    std::variant<RemoteRoute, Network, Direct> value;

    bool isHome() const { return !std::holds_alternative<RemoteRoute>(value); }
    bool operator==(const SessionRoute&) const = default;
};

} // namespace tovi
