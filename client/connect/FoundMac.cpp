/*
 * Derives plain values from the discovery types: a home trust becomes the fingerprint to match, a
 * route becomes fixed text and back again, and a remote route becomes a phrase for the user.
 */
#include "connect/FoundMac.h"

namespace tovi {

std::optional<Bytes> DiscoveryPolicy::HomeTrust::pin() const {
    if (const auto* saved = std::get_if<Saved>(&value)) return saved->pin;
    return std::get<Open>(value).seen;
}

std::string FoundMac::id() const {
    switch (route) {
    case Route::remote: return "remote:" + macID.value_or(name);
    case Route::network: return "network:" + name;
    case Route::direct: return "direct:" + name;
    }
    return name;
}

std::string_view routeText(FoundMac::Route route) {
    switch (route) {
    case FoundMac::Route::network: return "network";
    case FoundMac::Route::direct: return "direct";
    case FoundMac::Route::remote: return "remote";
    }
    return {};
}

// Compares against routeText for the three routes, so both directions share one spelling; the
// match is exact, and "Direct" with a capital gives nullopt.
std::optional<FoundMac::Route> routeFromText(std::string_view text) {
    for (auto route : {FoundMac::Route::network, FoundMac::Route::direct, FoundMac::Route::remote})
        if (routeText(route) == text) return route;
    return std::nullopt;
}

std::string RemoteRoute::phrase() const {
    if (const auto* vpn = std::get_if<Vpn>(&value)) return vpn->name ? "through " + *vpn->name : "through your VPN";
    if (std::holds_alternative<Internet>(value)) return "over the internet";
    return "by address";
}

} // namespace tovi
