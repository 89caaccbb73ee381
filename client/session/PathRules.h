#pragma once

// The pure half of following the best path: when a direct session moves onto the network, when
// an away session moves home, when a running Wi-Fi move is given up, what the path plan is fed,
// how a connection's path reports change the path signals, and what is remembered of each listing
// of a Mac. No state, no I/O; times are uptime seconds.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "connect/DiscoveryPolicy.h"
#include "connect/FoundMac.h"
#include "connect/MacRows.h"
#include "tovi/net/PathMonitor.h"

namespace tovi::PathRules {

// A check's verdict: never (for now), at a later time, or at once.
struct Never {
    bool operator==(const Never&) const = default;
};
struct At {
    double time = 0;
    bool operator==(const At&) const = default;
};
struct Now {
    bool operator==(const Now&) const = default;
};
using Due = std::variant<Never, At, Now>;

// A direct session's move onto the network, 2 s into the Mac's network listing and 10 s after the
// previous attempt; never again for a listing at which the host refused one.
Due networkMoveDue(std::optional<double> since, std::optional<double> refusedListing,
                   std::optional<double> lastMoveAttempt, double now);

// An away session's move home, 2 s into the saved Mac's network listing; after failed home moves
// for this very listing, the back-off after the last one.
struct HomeFailures {
    double listing = 0;
    int count = 0;
};
Due homeMoveDue(std::optional<double> listing, const std::optional<HomeFailures>& failed,
                std::optional<double> lastHomeMove, double now);

// A running Wi-Fi move is given up when the cable session turned out fine after all: it is not a
// rescue, nothing reports the path bad, and the cable is listed again, the route is no longer
// the cable, or (without a hint) the cable session answered within the last second.
bool givesUpWifiMove(const DiscoveryPolicy::PathInput& input);

// The four signals of the current session connection's path.
struct PathSignals {
    bool unsatisfied = false;
    bool notViable = false;
    bool waiting = false;
    bool hinted = false;
    bool reported() const { return unsatisfied || notViable || waiting; }
    bool operator==(const PathSignals&) const = default;
};
// The device's path as one text: its status, the available interfaces with their kinds (sorted),
// so two reports of the same network compare equal.
std::string pathSignature(const net::Path& path);

// A path report of the current connection; true when the path should be followed anew.
bool readPath(PathSignals& current, bool satisfied, bool namesAddress);

// What the session object knows when it asks for the path plan.
struct PathFacts {
    double now = 0;
    bool connectedDirectly = false;
    std::optional<DiscoveryPolicy::Method> route;
    bool sessionDead = false;
    PathSignals connectionSignals;
    double lastPong = 0;
    std::string hostName;
    DiscoveryPolicy::PathSightings paths;
    std::optional<double> lastMoveUp, lastMoveDown, refusedCable;
    std::optional<HomeFailures> failedUps;
    bool away = false;
};
DiscoveryPolicy::PathInput pathInput(const PathFacts& facts);

// What is remembered of the listed rows (as the row builder keeps it) when only the rows are
// given: since when each network name and each saved Mac (by its macID) is listed, the interfaces
// each name is seen on, and the last Wi-Fi row of each name. Direct sightings stay as they were.
using Sightings = MacRows::Sightings;
Sightings sight(const Sightings& previous, const std::vector<FoundMac>& rows, double now);

// The row ids of the network rows (the home rows a home move may dial).
std::set<std::string> networkRowIDs(const std::vector<FoundMac>& rows);

} // namespace tovi::PathRules
