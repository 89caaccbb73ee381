#pragma once

// The home verdict on a chosen row and the dial it leads to, as pure rules: the session object
// carries out the plan (opening the session connection or starting a pairing ask).

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "connect/FoundMac.h"
#include "connect/SavedMac.h"
#include "connect/SessionConnection.h"

namespace tovi {

// What a home dial remembers of its row.
struct HomeRow {
    std::string id;
    bool tagNamed = false;
    std::vector<std::string> tried;
    bool tapped = false;
    bool operator==(const HomeRow&) const = default;
};

namespace HomeDialing {

// The first saved Mac with that identifier.
const SavedMac* savedMac(const std::vector<SavedMac>& saved, const std::optional<std::string>& macID);
// The name a saved Mac's row shows (its nickname, else its paired name, numbered among equal
// names); the lines about that Mac use it too.
std::string shownName(const std::vector<SavedMac>& saved, const SavedMac& mac);

DiscoveryPolicy::HomeDial homeDecision(const FoundMac& row, const std::optional<std::string>& macID, bool tap,
                                       const std::vector<SavedMac>& saved);

struct WiredDial {
    DialEndpoint endpoint;
    std::string via;
};
struct WifiDial {
    DialEndpoint endpoint;
    std::string via;
    std::optional<DialEndpoint> fallback;
};
// A row's endpoint bound to one of its interfaces. Rows carry resolved addresses: only a
// link-local IPv6 address is bound to an interface (by its scope); any other address reaches the
// Mac the way the system routes it, so it is not rebound.
std::optional<DialEndpoint> boundTo(const DialEndpoint& endpoint, const std::string& interface);
// The row's endpoint on the cable it was seen on (network rows only).
std::optional<WiredDial> wiredDial(const FoundMac& row);
// The row's endpoint on its Wi-Fi interface, else the row as listed.
std::optional<WifiDial> wifiDial(const FoundMac& row);

// Open the session connection.
struct Connect {
    DialEndpoint endpoint;
    std::string name;
    std::optional<std::string> bonjourName;
    bool peerToPeer = false;
    std::optional<std::string> macID;
    std::optional<DialEndpoint> fallback;
    DiscoveryPolicy::HomeTrust trust;
    HomeRow row;
};
// Start a same-network pairing ask (built by the pairing flows); `endpoint` absent starts nothing.
struct Ask {
    std::optional<DialEndpoint> endpoint;
    std::optional<DialEndpoint> fallback;
    bool peerToPeer = false;
    std::string rowID;
    std::string label;
    std::string name;
    bool cableRow = false;
    std::optional<std::string> savedID;  // the saved Mac removed this device
    std::optional<std::string> replaces; // the saved Mac has a new key
    bool tagNamed = false;
};
// Nothing to dial; `status` is the text to show, if any.
struct Refuse {
    std::optional<std::string> status;
};
using Plan = std::variant<Connect, Ask, Refuse>;

Plan plan(const FoundMac& row, const std::optional<std::string>& macID, bool tap, const std::vector<SavedMac>& saved);

} // namespace HomeDialing
} // namespace tovi
