/*
 * Turns a discovery row and the saved Macs into one plan: connect, ask to pair, or refuse. plan()
 * looks up the saved Mac, lets homeDecision() judge door, saved state and tap, then picks the
 * endpoint, preferring the cable with the listed endpoint as fallback. Nothing here dials or keeps
 * state, so the result depends on the arguments alone.
 */
#include "connect/HomeDialing.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include "connect/SavedMacs.h"
#include "tovi/core/Base64URL.h"

namespace tovi::HomeDialing {

using DiscoveryPolicy::HomeDial;
using DiscoveryPolicy::HomeDoor;

// The pointer refers into `saved`, so it holds only while that vector is alive and unchanged.
const SavedMac* savedMac(const std::vector<SavedMac>& saved, const std::optional<std::string>& macID) {
    if (!macID) return nullptr;
    for (const auto& mac : saved)
        if (mac.macID == *macID) return &mac;
    return nullptr;
}

// The order of the tests matters. A plain door ends it even for a saved Mac, and without a tap
// nothing that needs pairing is started: an unsaved Mac behind a door that is neither plain nor
// open gives skip, or pair when tapped.
HomeDial homeDecision(const FoundMac& row, const std::optional<std::string>& macID, bool tap,
                      const std::vector<SavedMac>& saved) {
    if (row.door == HomeDoor::plain) return HomeDial::tooOld;
    const auto* mac = savedMac(saved, macID);
    if (!mac) {
        if (row.door == HomeDoor::open) return HomeDial::open;
        return tap ? HomeDial::pair : HomeDial::skip;
    }
    // Tested before `revoked`, so a Mac with both marks gives pair, not pairAgain.
    if (mac->newKey.value_or(false)) return tap ? HomeDial::pair : HomeDial::skip;
    if (mac->revoked.value_or(false)) return tap ? HomeDial::pairAgain : HomeDial::skip;
    return HomeDial::pinned;
}

std::optional<DialEndpoint> boundTo(const DialEndpoint& endpoint, const std::string& interface) {
    const auto address = endpoint.host.substr(0, endpoint.host.find('%'));
    in6_addr bytes{};
    if (interface.empty() || ::inet_pton(AF_INET6, address.c_str(), &bytes) != 1 || !IN6_IS_ADDR_LINKLOCAL(&bytes))
        return std::nullopt;
    return DialEndpoint{address + "%" + interface, endpoint.port};
}

std::optional<WiredDial> wiredDial(const FoundMac& row) {
    if (row.route != FoundMac::Route::network || !row.wired || !row.endpoint) return std::nullopt;
    auto bound = boundTo(row.cableEndpoint.value_or(*row.endpoint), row.wired->name);
    if (!bound) return std::nullopt;
    return WiredDial{*bound, row.wired->name + " (wired)"};
}

std::optional<WifiDial> wifiDial(const FoundMac& row) {
    if (row.route != FoundMac::Route::network || !row.endpoint) return std::nullopt;
    // A row whose address cannot be bound falls through to the listed endpoint, which then needs
    // no fallback.
    if (row.wifi)
        if (auto bound = boundTo(*row.endpoint, row.wifi->name))
            return WifiDial{*bound, row.wifi->name + " (Wi\u2011Fi)", *row.endpoint};
    return WifiDial{*row.endpoint, "the row as listed", std::nullopt};
}

std::string shownName(const std::vector<SavedMac>& saved, const SavedMac& mac) {
    const auto names = SavedMacs::displayNames(saved);
    const auto found = names.find(mac.macID);
    return found != names.end() ? found->second : mac.nickname.value_or(mac.name);
}

Plan plan(const FoundMac& row, const std::optional<std::string>& macID, bool tap, const std::vector<SavedMac>& saved) {
    const auto* mac = savedMac(saved, macID);
    const auto verdict = homeDecision(row, macID, tap, saved);
    // A row that names a saved Mac shows that Mac's shown name; its lines say the same.
    const auto* named = row.macID ? savedMac(saved, row.macID) : nullptr;
    // Looked up by the row's own macID, not the `macID` argument that decides the verdict; the two
    // may differ.
    const std::string name = named ? shownName(saved, *named) : row.name;
    switch (verdict) {
    case HomeDial::pinned:
    case HomeDial::open: {
        std::optional<DiscoveryPolicy::HomeTrust> trust;
        std::optional<std::string> passedID;
        if (verdict == HomeDial::pinned) {
            auto pin = Base64URL::decode(mac->fingerprint);
            // A pinned dial needs a 32-byte fingerprint. A damaged one refuses without text rather
            // than connecting unpinned.
            if (!pin || pin->size() != 32) return Refuse{};
            trust = DiscoveryPolicy::HomeTrust::saved(std::move(*pin));
            passedID = mac->macID;
        } else {
            trust = DiscoveryPolicy::HomeTrust::open();
        }
        if (!row.endpoint) return Refuse{};
        HomeRow homeRow{row.id(), row.macID.has_value(), {}, tap};
        // wiredDial() accepts network rows only, so peerToPeer is false here.
        if (auto cable = wiredDial(row))
            return Connect{cable->endpoint, name, row.name, false, passedID, row.endpoint, *trust, homeRow};
        return Connect{*row.endpoint, name, row.name, row.route == FoundMac::Route::direct, passedID, std::nullopt,
                       *trust, homeRow};
    }
    case HomeDial::tooOld:
        return Refuse{name + " runs an older Velnor Tovi. Update Velnor Tovi on the Mac to connect."};
    case HomeDial::skip: return Refuse{};
    case HomeDial::pair:
    case HomeDial::pairAgain: {
        Ask ask;
        ask.name = name;
        ask.rowID = row.id();
        ask.peerToPeer = row.route == FoundMac::Route::direct;
        ask.cableRow = row.homeWord.kind == DiscoveryPolicy::RowWord::Kind::pairsOverCable;
        ask.tagNamed = row.macID.has_value();
        // savedID and replaces are never both set: homeDecision() gives pairAgain only when newKey
        // is not true.
        if (verdict == HomeDial::pairAgain && mac) ask.savedID = mac->macID;
        if (mac && mac->newKey.value_or(false)) ask.replaces = mac->macID;
        // The ask still carries name and row, but without an endpoint it starts nothing.
        if (!row.endpoint) return ask;
        if (auto cable = wiredDial(row)) {
            ask.endpoint = cable->endpoint;
            ask.fallback = row.endpoint;
            ask.label = cable->via;
        } else {
            ask.endpoint = row.endpoint;
            ask.label = row.name;
        }
        return ask;
    }
    }
    return Refuse{};
}

} // namespace tovi::HomeDialing
