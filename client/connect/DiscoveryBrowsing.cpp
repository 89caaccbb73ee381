// When the browsers run, how results become rows, and what is remembered of each sighting.
#include "DiscoveryPolicy.h"

#include <algorithm>

namespace tovi::DiscoveryPolicy {

bool isPeerToPeer(std::string_view interfaceName) {
    return interfaceName.starts_with("awdl") || interfaceName.starts_with("llw");
}

Output decide(const Input& input) {
    // The empty output also leaves lookAgainAt unset, so no later look is asked for while
    // connected or denied.
    if (input.connected || input.localNetworkDenied) return {};
    const double deadline = input.searchingSince + 3;
    const bool missing = std::any_of(input.remembered.begin(), input.remembered.end(),
                                     [&](const std::string& name) { return !input.onNetwork.contains(name); });
    Output out;
    // A running nearby browser keeps itself wanted, even once the missing Mac turns up on the
    // network; only the early return above ends it. A remembered Mac that is missing has to wait
    // out the three seconds, a person's request does not.
    out.nearby = input.askedNearby || input.nearbyRunning || (missing && input.now >= deadline);
    out.showHint = input.listed == 0 && input.now >= deadline;
    // With searchingSince 100, a look at 101 asks for another at 103; at 103 the comparisons above
    // already hold and no further look is asked for.
    if (deadline > input.now) out.lookAgainAt = deadline;
    return out;
}

std::vector<Row> rows(const std::vector<std::string>& network, const std::vector<NearbyEntry>& nearby) {
    std::set<std::string> seen;
    std::vector<Row> out;
    // Network names go first, so a Mac found both ways gets one row, and that row is not direct.
    for (const auto& name : network) {
        if (seen.insert(name).second) out.push_back({name, false});
    }
    for (const auto& entry : nearby) {
        // all_of is true for an empty list, so without this an entry with no known interface would
        // pass as direct.
        if (entry.interfaces.empty()) continue;
        if (!std::all_of(entry.interfaces.begin(), entry.interfaces.end(),
                         [](const std::string& name) { return isPeerToPeer(name); })) {
            continue;
        }
        if (seen.insert(entry.name).second) out.push_back({entry.name, true});
    }
    return out;
}

std::map<std::string, double> directSince(const std::map<std::string, double>& old, const std::vector<Row>& rows,
                                          double now) {
    std::map<std::string, double> out;
    for (const auto& row : rows) {
        if (!row.direct) continue;
        const auto found = old.find(row.name);
        // A row that stays direct keeps its first time; one that was gone or not direct in between
        // starts again at `now`.
        out[row.name] = found != old.end() ? found->second : now;
    }
    return out;
}

NetworkSightings sightings(const NetworkSightings& old, const std::set<std::string>& listed, double now) {
    NetworkSightings out;
    for (const auto& name : listed) {
        const auto found = old.since.find(name);
        out.since[name] = found != old.since.end() ? found->second : now;
    }
    // A name listed until now and missing from this round leaves at `now`. Its `since` is not
    // carried over, so a return counts as a new sighting.
    for (const auto& [name, time] : old.since) {
        if (!listed.contains(name)) out.leftAt[name] = now;
    }
    for (const auto& [name, time] : old.leftAt) {
        // Earlier departures keep their time for under ten seconds: a name that left at 60 is
        // still held at 69 and dropped at 70, or as soon as it is listed again.
        if (!listed.contains(name) && !out.leftAt.contains(name) && now - time < 10) out.leftAt[name] = time;
    }
    return out;
}

PathSightings pathSightings(const PathSightings& old, const std::vector<NetworkEntry>& network, double now) {
    PathSightings out;
    std::set<std::string> seen;
    for (const auto& entry : network) {
        // The first entry with interfaces speaks for its name; an empty one is skipped before the
        // insert, so it can't block a later entry of the same name.
        if (entry.interfaces.empty() || !seen.insert(entry.name).second) continue;
        for (const auto& interface : entry.interfaces) {
            if (interface.type != Interface::Kind::wiredEthernet || isPeerToPeer(interface.name)) continue;
            out.wired[entry.name] = interface.name;
            // The time is kept per Mac, not per interface: moving from one wired interface to
            // another doesn't restart it.
            const auto since = old.wiredSince.find(entry.name);
            out.wiredSince[entry.name] = since != old.wiredSince.end() ? since->second : now;
            break;
        }
        for (const auto& interface : entry.interfaces) {
            if (interface.type != Interface::Kind::wifi || isPeerToPeer(interface.name)) continue;
            out.wifi[entry.name] = interface.name;
            break;
        }
    }
    // Only the loss of Wi-Fi is remembered, with the interface it was last seen on; a lost wired
    // path just disappears.
    for (const auto& [name, interface] : old.wifi) {
        if (!out.wifi.contains(name)) out.wifiLeft[name] = {interface, now};
    }
    for (const auto& [name, left] : old.wifiLeft) {
        if (!out.wifi.contains(name) && !out.wifiLeft.contains(name) && now - left.at < 5) out.wifiLeft[name] = left;
    }
    return out;
}

std::optional<std::string> freshWifi(const PathSightings& sightings, const std::string& name, double now) {
    if (const auto found = sightings.wifi.find(name); found != sightings.wifi.end()) return found->second;
    // The age is tested again here because time goes on after the sightings were made: Wi-Fi that
    // left at 40 still counts at 44 and no longer at 45.
    if (const auto left = sightings.wifiLeft.find(name); left != sightings.wifiLeft.end() && now - left->second.at < 5) {
        return left->second.interface;
    }
    return std::nullopt;
}

std::vector<std::string> remember(const std::vector<std::string>& list, const std::string& mac,
                                  std::optional<bool> directWireless) {
    // An unknown link type changes nothing, whereas a definite false takes the Mac off the list.
    if (!directWireless || mac.empty()) return list;
    std::vector<std::string> out;
    if (*directWireless) out.push_back(mac);
    for (const auto& name : list) {
        if (name != mac) out.push_back(name);
    }
    // Putting a new Mac in front of 16 names makes 17, and the oldest, at the end, falls off.
    if (out.size() > 16) out.resize(16);
    return out;
}

// Tries and refusals last only while their row is listed, so a row that goes and comes back starts
// with neither.
HomeRows HomeRows::keeping(const std::set<std::string>& listed) const {
    HomeRows out;
    for (const auto& [id, count] : tries) {
        if (listed.contains(id)) out.tries[id] = count;
    }
    for (const auto& id : refused) {
        if (listed.contains(id)) out.refused.insert(id);
    }
    return out;
}

} // namespace tovi::DiscoveryPolicy
