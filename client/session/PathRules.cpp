/*
 * Timing and bookkeeping behind moving a session between a direct link, the cable and Wi-Fi,
 * written as functions of their arguments. sight() folds a fresh list of rows into the previous
 * sightings, and the times kept there reach pathInput() through PathFacts. pathInput() flattens
 * those facts into the record that givesUpWifiMove() judges. The two due functions compute an
 * earliest time and let dueAt() compare it with the clock.
 */
#include "session/PathRules.h"

#include <algorithm>

namespace tovi::PathRules {

namespace {

Due dueAt(double due, double now) {
    if (now >= due) return Now{};
    return At{due};
}

} // namespace

// With since at 100 and the last attempt at 95, due is max(102, 105) = 105, so a call at 103 gives
// At{105} and one at 105 gives Now.
Due networkMoveDue(std::optional<double> since, std::optional<double> refusedListing,
                   std::optional<double> lastMoveAttempt, double now) {
    if (!since) return Never{};
    // The refusal is tied to the listing time, so a Mac that is listed anew gets a new since and
    // may be tried again.
    if (refusedListing && *refusedListing == *since) return Never{};
    double due = *since + 2;
    if (lastMoveAttempt) due = std::max(due, *lastMoveAttempt + 10);
    return dueAt(due, now);
}

Due homeMoveDue(std::optional<double> listing, const std::optional<HomeFailures>& failed,
                std::optional<double> lastHomeMove, double now) {
    if (!listing) return Never{};
    // Failures counted against an earlier listing are ignored, which also drops the back-off below
    // and leaves only the 2 s wait.
    const int failures = failed && failed->listing == *listing ? failed->count : 0;
    double due = *listing + 2;
    if (lastHomeMove && failures > 0) due = std::max(due, *lastHomeMove + DiscoveryPolicy::upWait(failures));
    return dueAt(due, now);
}

bool givesUpWifiMove(const DiscoveryPolicy::PathInput& in) {
    if (in.dead || in.pathReported) return false;
    // An empty route differs from wired too, so it also ends the move here.
    if (in.route != DiscoveryPolicy::Method::wired) return true;
    if (in.wired) return true;
    return !in.pathHinted && in.now - in.lastPong < 1;
}

std::string pathSignature(const net::Path& path) {
    static constexpr const char* kinds[] = {"wifi", "wiredEthernet", "cellular", "loopback", "other"};
    std::vector<std::string> interfaces;
    for (const auto& i : path.interfaces) interfaces.push_back(i.name + ":" + kinds[static_cast<int>(i.kind)]);
    // Sorting makes the text independent of the order in which the system reports the interfaces.
    std::sort(interfaces.begin(), interfaces.end());
    std::string text = path.satisfied ? "satisfied|" : "unsatisfied|";
    for (std::size_t n = 0; n < interfaces.size(); ++n) text += (n ? "," : "") + interfaces[n];
    return text + "|false";
}

bool readPath(PathSignals& current, bool satisfied, bool namesAddress) {
    const auto before = current;
    // A satisfied report clears the hint, but unsatisfied falls only when the report names an
    // address. Since notViable and waiting stay untouched, reported() can remain true afterwards.
    if (satisfied) {
        current.hinted = false;
        if (namesAddress) current.unsatisfied = false;
    } else if (namesAddress) {
        current.unsatisfied = true;
    } else {
        current.hinted = true;
    }
    return current.reported() != before.reported() || current.hinted != before.hinted;
}

DiscoveryPolicy::PathInput pathInput(const PathFacts& f) {
    DiscoveryPolicy::PathInput in;
    in.now = f.now;
    in.route = f.connectedDirectly ? std::optional(DiscoveryPolicy::Method::direct) : f.route;
    in.dead = f.sessionDead;
    in.pathReported = f.connectionSignals.reported();
    in.pathHinted = f.connectionSignals.hinted;
    in.lastPong = f.lastPong;
    if (const auto wired = f.paths.wired.find(f.hostName); wired != f.paths.wired.end()) in.wired = wired->second;
    if (const auto since = f.paths.wiredSince.find(f.hostName); since != f.paths.wiredSince.end())
        in.wiredSince = since->second;
    in.wifi = DiscoveryPolicy::freshWifi(f.paths, f.hostName, f.now);
    in.lastUp = f.lastMoveUp;
    in.lastDown = f.lastMoveDown;
    in.refusedCable = f.refusedCable;
    // Failed moves up count only while the cable's listing time is the one they were recorded for;
    // a cable listed again starts from zero.
    in.upFailures = f.failedUps && in.wiredSince && f.failedUps->listing == *in.wiredSince ? f.failedUps->count : 0;
    in.remote = f.away;
    return in;
}

Sightings sight(const Sightings& previous, const std::vector<FoundMac>& rows, double now) {
    Sightings out;
    out.directSince = previous.directSince;
    std::set<std::string> names, saved;
    std::vector<DiscoveryPolicy::NetworkEntry> entries;
    for (const auto& row : rows) {
        if (row.route != FoundMac::Route::network) continue;
        names.insert(row.name);
        if (row.macID) saved.insert(*row.macID);
        DiscoveryPolicy::NetworkEntry entry{row.name, {}};
        for (const auto& interface : {row.wired, row.wifi})
            if (interface) entry.interfaces.push_back(MacRows::policyInterface(*interface));
        entries.push_back(std::move(entry));
    }
    out.sightings = DiscoveryPolicy::sightings(previous.sightings, names, now);
    out.savedSightings = DiscoveryPolicy::sightings(previous.savedSightings, saved, now);
    out.paths = DiscoveryPolicy::pathSightings(previous.paths, entries, now);
    out.lastWifiRow = previous.lastWifiRow;
    // This must follow the update of out.paths, which decides which rows are stored. Names without
    // a row this time keep the one copied from previous.
    for (const auto& row : rows)
        if (row.route == FoundMac::Route::network && out.paths.wifi.contains(row.name)) out.lastWifiRow[row.name] = row;
    return out;
}

std::set<std::string> networkRowIDs(const std::vector<FoundMac>& rows) {
    std::set<std::string> ids;
    for (const auto& row : rows)
        if (row.route == FoundMac::Route::network) ids.insert(row.id());
    return ids;
}

} // namespace tovi::PathRules
