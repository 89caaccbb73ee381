/*
 * Judges from a connection's remote endpoint whether it runs over a cable to the Mac. cableCheck
 * parses the address, finds the interface it is reached through and leaves the verdict to
 * DiscoveryPolicy::onCable. cableAnswer runs that on a fresh address snapshot and adds the
 * hardware fact, while cableCandidate looks at the address alone. Nothing is kept between calls.
 */
#include "CableCheck.h"

#include <arpa/inet.h>

#include <cstring>

#include "MacRows.h"

namespace tovi {

namespace {

std::optional<std::string> scopeOf(const std::string& host) {
    const auto at = host.find('%');
    // A trailing percent sign counts as no scope: "fe80::1%en5" gives "en5", "fe80::1%" gives
    // nothing.
    if (at == std::string::npos || at + 1 >= host.size()) return std::nullopt;
    return host.substr(at + 1);
}

} // namespace

DiscoveryPolicy::CableCheck cableCheck(const SessionConnection& connection,
                                       const std::vector<net::InterfaceAddress>& own) {
    const auto remote = connection.remoteEndpoint();
    if (!remote || remote->host.empty()) return {false, "cable: no, the path names no address"};
    // inet_pton takes no scope suffix, so it is cut off; with no percent sign, find gives npos and
    // substr keeps the whole host.
    const auto address = remote->host.substr(0, remote->host.find('%'));
    in6_addr six{};
    in_addr four{};
    if (::inet_pton(AF_INET, address.c_str(), &four) == 1) {
        Bytes bytes(4);
        std::memcpy(bytes.data(), &four, 4);
        return {false, "cable: no, the Mac\u2019s address " + DiscoveryPolicy::addressText(bytes) + " is not IPv6 link-local"};
    }
    if (::inet_pton(AF_INET6, address.c_str(), &six) != 1) return {false, "cable: no, the Mac has a name, not an address"};
    Bytes bytes(16);
    std::memcpy(bytes.data(), &six, 16);
    std::optional<DiscoveryPolicy::Interface> scope;
    // The scope written in the address wins; the connection's interface only fills in when there
    // is none, and with neither, onCable gets an empty scope.
    if (auto name = scopeOf(remote->host)) scope = MacRows::policyInterface(net::describeInterface(*name));
    else if (auto interface = connection.networkInterface())
        scope = MacRows::policyInterface(net::describeInterface(interface->name));
    return DiscoveryPolicy::onCable(bytes, scope, MacRows::ownAddresses(own));
}

bool cableCandidate(const SessionConnection& connection) {
    const auto remote = connection.remoteEndpoint();
    if (!remote) return false;
    in6_addr six{};
    const auto address = remote->host.substr(0, remote->host.find('%'));
    return ::inet_pton(AF_INET6, address.c_str(), &six) == 1 && IN6_IS_ADDR_LINKLOCAL(&six);
}

CableAnswer cableAnswer(const SessionConnection& connection) {
    const auto check = cableCheck(connection, net::addressSnapshot());
    CableAnswer answer;
    answer.cable = check.cable;
    if (check.cable) {
        const auto remote = connection.remoteEndpoint();
        const auto scope = remote ? scopeOf(remote->host) : std::nullopt;
        // Same order of scope sources as in cableCheck, so the hardware fact belongs to the link
        // that was judged.
        const auto name = scope ? scope : connection.networkInterface() ? std::optional(connection.networkInterface()->name)
                                                                         : std::nullopt;
        answer.hardware = name && net::describeInterface(*name).cableHardware;
    }
    return answer;
}

} // namespace tovi
