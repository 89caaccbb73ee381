/*
 * Merges the browse results of two browsers, network and nearby, into one list of rows, then
 * appends an away row for each saved Mac that no home row recognised. recompute works on copies of
 * the saved list and the previous sightings and returns its changes in Output, so the caller has
 * to store them and pass them to the next call. Order matters inside it: the TLS marking may
 * replace the working saved list, and the pointers and matching that follow refer to that final
 * list. The small exported helpers turn interface and address snapshots into the types the policy
 * rules take.
 */
#include "MacRows.h"

#include <algorithm>
#include <set>

#include "HomeDialing.h"
#include "SavedMacs.h"
#include "tovi/core/Base64URL.h"
#include "tovi/pairing/RecognitionTag.h"

namespace tovi::MacRows {
namespace {

using DiscoveryPolicy::HomeDoor;
using DiscoveryPolicy::Method;
using DiscoveryPolicy::RowWord;

// Pairs a browse result with what the policy rules need from it. It points into the results it was
// built from, so it must not outlive the Input; recompute keeps both within one call.
struct Entry {
    const dnssd::BrowseResult* result;
    std::vector<DiscoveryPolicy::Interface> policy;
    // No value and an empty value both count as untagged in recompute.
    std::optional<std::string> tag;
    HomeDoor door;
};

std::vector<Entry> entries(const std::vector<dnssd::BrowseResult>& results) {
    std::vector<Entry> out;
    for (const auto& result : results) {
        // The loop variable is a reference, so the stored pointer is to the caller's element and
        // not to a temporary copy.
        Entry entry{&result, {}, result.txtValue(RecognitionTag::txtKey), door(result)};
        for (const auto& interface : result.interfaces) entry.policy.push_back(policyInterface(interface));
        out.push_back(std::move(entry));
    }
    return out;
}

// When two results share a name the first one wins. The pointer is into the list, so the list must
// not change while it is held.
const Entry* firstNamed(const std::vector<Entry>& list, const std::string& name) {
    for (const auto& entry : list) {
        if (entry.result->name == name) return &entry;
    }
    return nullptr;
}

// Gives null both for a missing ID and for an ID that is no longer saved. The result points into
// the saved list and dies with any change to that list's storage.
const SavedMac* savedWithID(const std::vector<SavedMac>& saved, const std::optional<std::string>& macID) {
    if (!macID) return nullptr;
    for (const auto& mac : saved) {
        if (mac.macID == *macID) return &mac;
    }
    return nullptr;
}

// Returns a copy, so a row can keep the interface after the browse results are gone.
std::optional<net::InterfaceInfo> interfaceNamed(const dnssd::BrowseResult& result, const std::optional<std::string>& name) {
    if (!name) return std::nullopt;
    for (const auto& interface : result.interfaces) {
        if (interface.name == *name) return interface;
    }
    return std::nullopt;
}

} // namespace

// Direct and network rows both count as home. An unrecognised row is kept too, with an empty
// macID.
std::vector<std::pair<std::string, std::optional<std::string>>> homeRows(const std::vector<FoundMac>& macs) {
    std::vector<std::pair<std::string, std::optional<std::string>>> out;
    for (const auto& row : macs) {
        if (row.route != FoundMac::Route::remote) out.emplace_back(row.id(), row.macID);
    }
    return out;
}

// Kinds the policy has no word for stay at other, the starting value, so a new network kind is not
// mistaken for Wi-Fi or a cable.
DiscoveryPolicy::Interface policyInterface(const net::InterfaceInfo& info) {
    using K = DiscoveryPolicy::Interface::Kind;
    K kind = K::other;
    switch (info.kind) {
    case net::InterfaceKind::wifi: kind = K::wifi; break;
    case net::InterfaceKind::wiredEthernet: kind = K::wiredEthernet; break;
    case net::InterfaceKind::cellular: kind = K::cellular; break;
    case net::InterfaceKind::loopback: kind = K::loopback; break;
    default: break;
    }
    return {info.name, kind, info.cableHardware};
}

// A result without any TXT record counts as plain; with one, even an empty one, the TXT parser
// decides.
HomeDoor door(const dnssd::BrowseResult& result) {
    if (!result.txt) return HomeDoor::plain;
    return HomeDoorTXT::door(std::span<const HomeDoorTXT::TXTEntry>(*result.txt));
}

std::vector<DiscoveryPolicy::OwnAddress> ownAddresses(const std::vector<net::InterfaceAddress>& snapshot) {
    std::vector<DiscoveryPolicy::OwnAddress> out;
    for (const auto& address : snapshot) {
        if (address.up) out.push_back({address.interface, address.address});
    }
    return out;
}

std::vector<RemoteDialPolicy::IPv4Network> localIPv4Networks(const std::vector<net::InterfaceAddress>& snapshot) {
    std::vector<RemoteDialPolicy::IPv4Network> out;
    for (const auto& address : snapshot) {
        if (address.address.size() == 4 && address.prefix && address.up && !address.loopback) {
            out.push_back({address.address, *address.prefix});
        }
    }
    return out;
}

Output recompute(const Input& in, const Sightings& previous) {
    Output out;
    // Starting from a copy carries over what is not rebuilt below: lastWifiRow keeps rows from
    // earlier calls.
    out.sightings = previous;
    Sightings& s = out.sightings;
    // A working copy, because step 6 may replace it and every later step must see the marked list.
    std::vector<SavedMac> saved = in.savedMacs;

    // 1-2: entries and the merged policy rows.
    const auto network = entries(in.networkResults);
    const auto nearby = entries(in.nearbyResults);
    std::vector<std::string> networkNames;
    std::vector<DiscoveryPolicy::NearbyEntry> nearbyNames;
    std::vector<DiscoveryPolicy::NetworkEntry> networkInterfaces;
    for (const auto& entry : network) {
        networkNames.push_back(entry.result->name);
        networkInterfaces.push_back({entry.result->name, entry.policy});
    }
    for (const auto& entry : nearby) {
        DiscoveryPolicy::NearbyEntry names{entry.result->name, {}};
        for (const auto& interface : entry.policy) names.interfaces.push_back(interface.name);
        nearbyNames.push_back(std::move(names));
    }
    // Each row says by its direct flag which list it is looked up in later: nearby when direct,
    // network otherwise.
    const auto rows = DiscoveryPolicy::rows(networkNames, nearbyNames);

    // 3-5: sightings.
    s.directSince = DiscoveryPolicy::directSince(previous.directSince, rows, in.now);
    // The sighting steps read previous rather than s, so none of them sees another's fresh result.
    s.sightings = DiscoveryPolicy::sightings(previous.sightings, {networkNames.begin(), networkNames.end()}, in.now);
    s.paths = DiscoveryPolicy::pathSightings(previous.paths, networkInterfaces, in.now);

    // 6: Macs that advertise a door are reachable over TLS at home.
    std::set<std::string> overTLS;
    for (const auto& row : rows) {
        const Entry* entry = firstNamed(row.direct ? nearby : network, row.name);
        // Without a door there is no TLS to note, and without a tag there is no telling which Mac
        // it is. A matching name is not enough here.
        if (!entry || entry->door == HomeDoor::plain || !entry->tag || entry->tag->empty()) continue;
        if (const auto macID = SavedMacs::recognize(entry->tag, saved)) overTLS.insert(*macID);
    }
    if (auto marked = SavedMacs::seenOverTLS(overTLS, saved)) {
        // The copy has to come before the move in the next line, which empties marked.
        saved = *marked;
        out.savedMacs = std::move(marked);
    }

    // 7: own addresses and the saved order, most recently used first.
    std::vector<const SavedMac*> savedOrder;
    // The pointers are taken only now: the assignment in step 6 would have left earlier ones
    // dangling.
    for (const auto& mac : saved) savedOrder.push_back(&mac);
    // A Mac that has never connected is ranked by its pairing time: one paired at 300 comes before
    // one last connected at 200. Equal times keep their saved order.
    std::stable_sort(savedOrder.begin(), savedOrder.end(), [](const SavedMac* a, const SavedMac* b) {
        return a->lastConnectedAt.value_or(a->pairedAt) > b->lastConnectedAt.value_or(b->pairedAt);
    });

    // 8: home rows.
    std::vector<FoundMac> home;
    for (const auto& row : rows) {
        const Entry* entry = firstNamed(row.direct ? nearby : network, row.name);
        if (!entry) continue;
        const auto wiredName = DiscoveryPolicy::dialInterface(row.direct, entry->policy);
        const auto wifiName = DiscoveryPolicy::wifiInterface(row.direct, entry->policy);
        const bool tagged = entry->tag && !entry->tag->empty();
        const auto macID = SavedMacs::recognize(entry->tag, saved);
        const SavedMac* mac = nullptr;
        std::optional<std::string> savedByName;
        // The first match in savedOrder is the most recently used one: of two records named alike,
        // last used at 100 and 200, the second is taken.
        const auto sameName = std::find_if(savedOrder.begin(), savedOrder.end(),
                                           [&](const SavedMac* m) { return m->bonjourName == row.name; });
        // A recognised tag decides first. The Bonjour name is tried only for an untagged row; a
        // tag that matches no saved Mac leaves mac null, even when the name is known.
        if (macID) {
            mac = savedWithID(saved, macID);
        } else if (!tagged) {
            if (sameName != savedOrder.end()) savedByName = (*sameName)->macID;
            mac = savedWithID(saved, savedByName);
        }
        HomeDoor rowDoor = entry->door;
        // A tagged row that no saved Mac recognises, but that carries a saved Mac's name, is not
        // offered as an open door. It is shown as needing pairing instead.
        if (!macID && tagged && sameName != savedOrder.end() && rowDoor == HomeDoor::open) rowDoor = HomeDoor::pairingRequired;
        const auto method = DiscoveryPolicy::method(row.direct, entry->policy);
        // A cable pairing needs a link-local-only link on USB or Thunderbolt hardware, and a Mac
        // address the dial can bind to that link (IPv6 link-local): without one the ask would go
        // over whatever route the system picks, and the row must not promise the cable.
        bool routable = true;
        std::optional<net::Endpoint> cableEndpoint;
        if (wiredName) {
            // A link-local address is the Mac's on the link it was resolved on, and only there.
            const auto onWired = [&](const net::Endpoint& e) {
                // With wiredName en5, the host fe80::1%en5 passes and fe80::1%en7 does not. A host
                // without a scope passes and is left to boundTo.
                const auto scope = e.host.find('%');
                return scope == std::string::npos || e.host.substr(scope + 1) == *wiredName;
            };
            // The resolved endpoint goes first, so it is preferred over the extra link-local
            // addresses when both can be bound.
            std::vector<net::Endpoint> candidates{entry->result->endpoint};
            candidates.insert(candidates.end(), entry->result->linkLocal.begin(), entry->result->linkLocal.end());
            for (const auto& candidate : candidates)
                if (!cableEndpoint && onWired(candidate) && HomeDialing::boundTo(candidate, *wiredName))
                    cableEndpoint = candidate;
            // Looks the interface up again because dialInterface gives only its name, and the
            // cable hardware flag is needed.
            const auto wired = std::find_if(entry->policy.begin(), entry->policy.end(),
                                            [&](const DiscoveryPolicy::Interface& i) { return i.name == *wiredName; });
            // All conditions must hold to promise the cable. If one is missing, routable stays
            // true and an unpaired wired row reads notPaired, not pairsOverCable.
            routable = !(DiscoveryPolicy::carriesOnlyLinkLocal(*wiredName, in.own) && wired != entry->policy.end() &&
                         wired->cableHardware && cableEndpoint);
        }
        const RowWord cableOrNot = RowWord::of(method == Method::wired && !routable ? RowWord::Kind::pairsOverCable
                                                                                    : RowWord::Kind::notPaired);
        RowWord word;
        // The order sets the precedence. A plain door wins even for a saved Mac, and a saved Mac
        // that is revoked or has a new key gets the same words as an unpaired one.
        if (rowDoor == HomeDoor::plain) word = RowWord::of(RowWord::Kind::updateOrrel);
        else if (!mac && rowDoor == HomeDoor::open) word = RowWord::of(RowWord::Kind::openDoor);
        else if (!mac) word = cableOrNot;
        else if (mac->revoked == true || mac->newKey == true) word = cableOrNot;
        else word = RowWord::via(method);

        FoundMac found;
        found.name = row.name;
        found.endpoint = entry->result->endpoint;
        found.route = row.direct ? FoundMac::Route::direct : FoundMac::Route::network;
        // Only a recognised tag fills macID. A match by name goes to savedByName alone, so later
        // steps can tell proof from likeness.
        found.macID = macID;
        found.savedByName = savedByName;
        found.carriesTag = tagged;
        found.method = method;
        found.wired = interfaceNamed(*entry->result, wiredName);
        found.cableEndpoint = cableEndpoint;
        found.wifi = interfaceNamed(*entry->result, wifiName);
        found.door = rowDoor;
        found.homeWord = word;
        home.push_back(std::move(found));
    }

    // 9-10: last Wi-Fi rows and saved sightings.
    std::set<std::string> savedListed;
    for (const auto& row : home) {
        if (row.route != FoundMac::Route::network) continue;
        // The row is stored whole each time its name has a Wi-Fi sighting, so the last good one
        // remains after the Mac drops off the network.
        if (s.paths.wifi.contains(row.name)) s.lastWifiRow[row.name] = row;
        if (row.macID) savedListed.insert(*row.macID);
    }
    s.savedSightings = DiscoveryPolicy::sightings(previous.savedSightings, savedListed, in.now);

    // 11-12: away rows, at once: the saved Macs show from the store before any browsing answer,
    // and a Mac found at home meanwhile takes its home row in place of its away row.
    out.macs = home;
    {
        const auto names = SavedMacs::displayNames(saved);
        std::set<std::string> homeIDs;
        for (const auto& row : home) {
            if (row.macID) homeIDs.insert(*row.macID);
        }
        // Skipping goes by macID, so a Mac matched only by name keeps its away row beside the home
        // row.
        for (const auto& mac : SavedMacs::remoteOrder(saved)) {
            if (homeIDs.contains(mac.macID)) continue;
            FoundMac away;
            const auto shown = names.find(mac.macID);
            away.name = shown != names.end() ? shown->second : mac.name;
            away.route = FoundMac::Route::remote;
            away.macID = mac.macID;
            away.door = HomeDoor::plain;
            // No method is known for an away row, and its door is set to plain because nothing was
            // browsed for it.
            away.homeWord = RowWord::via(std::nullopt);
            out.macs.push_back(std::move(away));
        }
    }
    return out;
}

} // namespace tovi::MacRows
