#pragma once

// One row of the connect screen: a Mac found at home, or a saved Mac to reach away from home.

#include <optional>
#include <string>

#include "DiscoveryPolicy.h"
#include "tovi/net/Endpoint.h"
#include "tovi/net/InterfaceCatalog.h"

namespace tovi {

struct FoundMac {
    enum class Route { network, direct, remote };

    std::string name;
    std::optional<net::Endpoint> endpoint; // absent for away rows
    Route route = Route::network;
    std::optional<std::string> macID;
    std::optional<std::string> savedByName;
    bool carriesTag = false;
    std::optional<DiscoveryPolicy::Method> method;
    std::optional<net::InterfaceInfo> wired;
    // The address a dial binds to the wired link (IPv6 link-local), when the Mac has one there.
    std::optional<net::Endpoint> cableEndpoint = std::nullopt;
    std::optional<net::InterfaceInfo> wifi;
    DiscoveryPolicy::HomeDoor door = DiscoveryPolicy::HomeDoor::plain;
    DiscoveryPolicy::RowWord homeWord;

    // "remote:" + macID (or name); "network:" or "direct:" + name.
    std::string id() const {
        switch (route) {
        case Route::remote: return "remote:" + macID.value_or(name);
        case Route::direct: return "direct:" + name;
        default: return "network:" + name;
        }
    }
    bool operator==(const FoundMac&) const = default;
};

} // namespace tovi
