#pragma once

// Pure rules of finding Macs at home: when the browsers run, how browse results become rows, what
// is remembered of each sighting, which path a home session should take, how a home row is
// worded, and the interface and address facts behind those answers. No state, no I/O; times are
// uptime seconds.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tovi/core/Bytes.h"
#include "tovi/pairing/HomeDoorTXT.h"

namespace tovi::DiscoveryPolicy {

// ---- interfaces and methods -------------------------------------------------------------------

struct Interface {
    enum class Kind { wifi, wiredEthernet, cellular, loopback, other };
    std::string name;
    Kind type = Kind::other;
    // The network hardware sits on USB or Thunderbolt. Only such a link can be the Mac's cable:
    // here a link-local-only Ethernet is as often a plain switch or a container link.
    bool cableHardware = false;
    bool operator==(const Interface&) const = default;
};

enum class Method { wired, wifi, direct };

// Names beginning "awdl" or "llw": direct Wi-Fi links, skipped by every wired and Wi-Fi rule.
bool isPeerToPeer(std::string_view interfaceName);

// ---- browsing (when the browsers run) ---------------------------------------------------------

inline constexpr std::array<double, 6> browserRetry{1, 2, 4, 8, 16, 30};
inline constexpr std::array<double, 4> remoteRetry{2, 4, 8, 10};
inline constexpr std::array<double, 4> reconnectRetry{5, 10, 20, 30};

struct Input {
    double now = 0;
    bool connected = false;
    std::set<std::string> onNetwork;
    std::set<std::string> remembered;
    double searchingSince = 0;
    bool askedNearby = false;
    bool nearbyRunning = false;
    int listed = 0;
    bool localNetworkDenied = false;
};

struct Output {
    bool nearby = false;
    bool showHint = false;
    std::optional<double> lookAgainAt;
    bool operator==(const Output&) const = default;
};

Output decide(const Input& input);

// While the settle window lasts, the fresh results followed by the kept ones whose names the
// fresh results lack; otherwise the fresh results alone.
template <class Result, class NameOf>
std::vector<Result> browserResults(const std::vector<Result>& kept, const std::vector<Result>& fresh, NameOf name,
                                   std::optional<double> settleEnds, double now) {
    if (!settleEnds || *settleEnds <= now) return fresh;
    std::set<std::string> names;
    for (const auto& result : fresh) names.insert(name(result));
    std::vector<Result> out = fresh;
    for (const auto& result : kept) {
        if (!names.contains(name(result))) out.push_back(result);
    }
    return out;
}

// ---- rows and sightings -----------------------------------------------------------------------

struct Row {
    std::string name;
    bool direct = false;
    bool operator==(const Row&) const = default;
};

struct NearbyEntry {
    std::string name;
    std::vector<std::string> interfaces;
};

struct NetworkEntry {
    std::string name;
    std::vector<Interface> interfaces;
};

std::vector<Row> rows(const std::vector<std::string>& network, const std::vector<NearbyEntry>& nearby);
std::map<std::string, double> directSince(const std::map<std::string, double>& old, const std::vector<Row>& rows,
                                          double now);

struct NetworkSightings {
    std::map<std::string, double> since;
    std::map<std::string, double> leftAt;
    bool operator==(const NetworkSightings&) const = default;
};
NetworkSightings sightings(const NetworkSightings& old, const std::set<std::string>& listed, double now);

struct PathSightings {
    struct WifiLeft {
        std::string interface;
        double at = 0;
        bool operator==(const WifiLeft&) const = default;
    };
    std::map<std::string, std::string> wired;
    std::map<std::string, double> wiredSince;
    std::map<std::string, std::string> wifi;
    std::map<std::string, WifiLeft> wifiLeft;
    bool operator==(const PathSightings&) const = default;
};
PathSightings pathSightings(const PathSightings& old, const std::vector<NetworkEntry>& network, double now);
std::optional<std::string> freshWifi(const PathSightings& sightings, const std::string& name, double now);

// The direct-wireless list: newest first, at most 16.
std::vector<std::string> remember(const std::vector<std::string>& list, const std::string& mac,
                                  std::optional<bool> directWireless);

struct HomeRows {
    std::map<std::string, int> tries;
    std::set<std::string> refused;
    HomeRows keeping(const std::set<std::string>& listed) const;
    bool operator==(const HomeRows&) const = default;
};

// ---- home types -------------------------------------------------------------------------------

using HomeDoor = HomeDoorTXT::Door;

// How a home session proves its Mac. Every home session runs over TLS: there is no plain case.
struct HomeTrust {
    struct Saved {
        Bytes pin;
        bool operator==(const Saved&) const = default;
    };
    struct Open {
        std::optional<Bytes> seen;
        bool operator==(const Open&) const = default;
    };
    std::variant<Saved, Open> value;
    static HomeTrust saved(Bytes pin) { return {Saved{std::move(pin)}}; }
    static HomeTrust open(std::optional<Bytes> seen = std::nullopt) { return {Open{std::move(seen)}}; }
    bool operator==(const HomeTrust&) const = default;
};

enum class HomeDial { pair, pairAgain, pinned, open, tooOld, skip };

struct RowWord {
    enum class Kind { method, notPaired, openDoor, pairsOverCable, updateOrrel };
    Kind kind = Kind::method;
    std::optional<Method> method; // only for Kind::method
    static RowWord via(std::optional<Method> method) { return {Kind::method, method}; }
    static RowWord of(Kind kind) { return {kind, std::nullopt}; }
    bool operator==(const RowWord&) const = default;
};

struct HomeMoveInfo {
    std::optional<double> latest;
    std::optional<double> floor;
    bool operator==(const HomeMoveInfo&) const = default;
};

struct AskAnswer {
    enum class Kind { busy, shown, openOnMac, locked, otherReason, accepted };
    Kind kind = Kind::otherReason;
    double retryAfter = 0; // busy only
};

// ---- path plans -------------------------------------------------------------------------------

struct PathInput {
    double now = 0;
    std::optional<Method> route;
    bool dead = false;
    bool pathReported = false;
    bool pathHinted = false;
    double lastPong = 0;
    std::optional<std::string> wired;
    std::optional<double> wiredSince;
    std::optional<std::string> wifi;
    std::optional<double> lastUp;
    std::optional<double> lastDown;
    std::optional<double> refusedCable;
    int upFailures = 0;
    bool remote = false;
    bool operator==(const PathInput&) const = default;
};

enum class HoldReason {
    noRoute, directLink, awaySession, cableStays, cablePongRecent, wifiStays, cableSettling, cableRetryWait,
    cableBackoff, cableRefused, noWifi, wifiSettling, wifiNoCable
};

struct PathPlan {
    struct Hold {
        HoldReason reason;
        std::optional<double> until;
        bool operator==(const Hold&) const = default;
    };
    struct Move {
        Method method;
        std::string interface;
        bool operator==(const Move&) const = default;
    };
    struct Redial {
        Method method;
        std::string interface;
        bool operator==(const Redial&) const = default;
    };
    std::variant<Hold, Move, Redial> value;
    bool operator==(const PathPlan&) const = default;
};

PathPlan pathPlan(const PathInput& input);
double upWait(int failures);

struct DoorRow {
    std::string id;
    HomeDoor door = HomeDoor::plain;
};

struct HomeMove {
    std::string id;
    HomeTrust trust;
    bool operator==(const HomeMove&) const = default;
};
std::optional<HomeMove> moveHomeRow(const std::vector<DoorRow>& rows, const HomeRows& known, bool revoked, bool newKey,
                                    const std::optional<Bytes>& savedPin);
std::optional<std::vector<std::string>> linkRows(const Bytes& linkKey, const std::optional<Bytes>& askedKey,
                                                 const std::optional<std::string>& askedRow,
                                                 const std::vector<DoorRow>& rows);
bool macInfoNamesSession(const Bytes& signer, const std::optional<Bytes>& connectionKey);
// The next row listed with that Mac's identifier that was not tried yet, after a row of it
// answered with another key; rows matched by name only are never chosen.
std::optional<std::string> nextPinnedRow(const std::string& macID, const std::vector<std::string>& tried,
                                         const std::vector<std::pair<std::string, std::optional<std::string>>>& rows);

namespace HomeCopy {
std::string pairing(const std::string& mac, bool cable);
std::string pairThisDeviceAtHome(const std::string& mac, const std::string& device);
} // namespace HomeCopy

std::string overlayLine(const std::optional<AskAnswer>& answer, const std::string& mac, const std::string& device);

// ---- interfaces, addresses and the cable check --------------------------------------------------

struct OwnAddress {
    std::string interface;
    Bytes address; // 4 or 16 bytes, network order
    bool operator==(const OwnAddress&) const = default;
};

std::optional<std::string> dialInterface(bool direct, const std::vector<Interface>& interfaces);
std::optional<std::string> wifiInterface(bool direct, const std::vector<Interface>& interfaces);
std::optional<Method> method(bool direct, const std::vector<Interface>& interfaces);
std::optional<Method> route(const std::optional<Interface>& scope, const std::vector<Interface>& path);
bool carriesOnlyLinkLocal(const std::string& interface, const std::vector<OwnAddress>& own);
bool isLinkLocal(ByteView address);
Bytes unscoped(ByteView address);
std::string addressText(ByteView address);

struct CableCheck {
    bool cable = false;
    std::string console;
    bool operator==(const CableCheck&) const = default;
};
CableCheck onCable(ByteView mac, const std::optional<Interface>& scope, const std::vector<OwnAddress>& own);

} // namespace tovi::DiscoveryPolicy
