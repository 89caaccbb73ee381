/*
 * Builds the ordered list of endpoints a saved Mac can be dialled at and classifies the Mac by
 * that list. The order carries meaning: the loopback test reads the first entry alone, while the
 * own-network test is met by whichever entry matches. Nothing is cached, so each question rebuilds
 * the list from the record.
 */
#include "SavedMacDial.h"

#include <algorithm>
#include <charconv>

namespace tovi::SavedMacDial {

namespace {

bool validPort(std::int64_t port) { return port > 0 && port <= 65535; }

} // namespace

std::vector<DialEndpoint> places(const SavedMac& mac) {
    std::vector<DialEndpoint> out;
    auto add = [&out](const std::string& host, std::int64_t port) {
        if (host.empty() || !validPort(port)) return;
        // The range check above comes first, so narrowing to 16 bits cannot wrap the port.
        DialEndpoint endpoint{host, static_cast<std::uint16_t>(port)};
        if (std::find(out.begin(), out.end(), endpoint) == out.end()) out.push_back(std::move(endpoint));
    };
    if (mac.lastWorked) {
        // The place is stored as host, bar, port. "::1|5000" splits into host "::1" and port 5000,
        // the colons untouched.
        const auto bar = mac.lastWorked->rfind('|');
        if (bar != std::string::npos) {
            std::int64_t port = 0;
            const auto* first = mac.lastWorked->data() + bar + 1;
            const auto* last = mac.lastWorked->data() + mac.lastWorked->size();
            const auto [end, error] = std::from_chars(first, last, port);
            // The whole remainder has to be a number: "5000x" stops short of last and the place is
            // left out.
            if (error == std::errc() && end == last) add(mac.lastWorked->substr(0, bar), port);
        }
    }
    for (const auto* list : {mac.typedAddresses ? &*mac.typedAddresses : nullptr, &mac.addresses}) {
        if (!list) continue;
        for (const auto& address : *list) add(address.host, address.port.value_or(mac.remotePort));
    }
    return out;
}

bool onThisComputer(const SavedMac& mac) {
    const auto found = places(mac);
    if (found.empty()) return false;
    const auto& host = found.front().host;
    return host.starts_with("127.") || host == "::1" || host == "localhost";
}

Place place(const SavedMac& mac, const std::vector<RemoteDialPolicy::IPv4Network>& ownNetworks) {
    if (onThisComputer(mac)) return Place::thisComputer;
    for (const auto& endpoint : places(mac)) {
        if (RemoteDialPolicy::onOwnNetwork({endpoint.host, endpoint.port, {}, {}}, ownNetworks)) return Place::sameNetwork;
    }
    return Place::away;
}

const char* placeName(Place place) {
    switch (place) {
    case Place::thisComputer: return "thisComputer";
    case Place::sameNetwork: return "sameNetwork";
    case Place::away: break;
    }
    return "away";
}

} // namespace tovi::SavedMacDial
