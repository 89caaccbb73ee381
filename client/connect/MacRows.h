#pragma once

// Builds the connect screen's rows from the settled browse results of both browsers and the saved
// Macs, and keeps the sighting records up to date on the way. The session object owns the state
// and calls recompute() as the first of its discovery steps; recompute() itself is pure.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "DiscoveryPolicy.h"
#include "FoundMac.h"
#include "RemoteDialPolicy.h"
#include "SavedMac.h"
#include "tovi/dnssd/BonjourBrowser.h"

namespace tovi::MacRows {

struct Sightings {
    std::map<std::string, double> directSince;
    DiscoveryPolicy::NetworkSightings sightings;
    DiscoveryPolicy::NetworkSightings savedSightings;
    DiscoveryPolicy::PathSightings paths;
    std::map<std::string, FoundMac> lastWifiRow;
};

struct Input {
    std::vector<dnssd::BrowseResult> networkResults;
    std::vector<dnssd::BrowseResult> nearbyResults;
    std::vector<SavedMac> savedMacs;
    std::vector<DiscoveryPolicy::OwnAddress> own; // this device's up interfaces and their addresses
    bool localNetworkDenied = false;
    double searchingSince = 0;
    double now = 0;
};

struct Output {
    std::vector<FoundMac> macs;
    Sightings sightings;
    std::optional<std::vector<SavedMac>> savedMacs; // present when the seen-over-TLS marking changed them
};

Output recompute(const Input& input, const Sightings& previous);

// Every row not reached away from home, in list order, as (row id, macID).
std::vector<std::pair<std::string, std::optional<std::string>>> homeRows(const std::vector<FoundMac>& macs);

DiscoveryPolicy::Interface policyInterface(const net::InterfaceInfo& info);
DiscoveryPolicy::HomeDoor door(const dnssd::BrowseResult& result);

// The device's own addresses (up interfaces; IPv6 without scope) from an address snapshot.
std::vector<DiscoveryPolicy::OwnAddress> ownAddresses(const std::vector<net::InterfaceAddress>& snapshot);
// The device's own IPv4 networks: up, not loopback, with a netmask.
std::vector<RemoteDialPolicy::IPv4Network> localIPv4Networks(const std::vector<net::InterfaceAddress>& snapshot);

} // namespace tovi::MacRows
