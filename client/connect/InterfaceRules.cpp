// Which interface a row is dialled on, how a row or connection is reached, addresses, and the
// cable check.
#include "DiscoveryPolicy.h"

#include <algorithm>

#include <arpa/inet.h>

namespace tovi::DiscoveryPolicy {
namespace {

// Gives the first interface of that kind in list order, skipping peer-to-peer ones by name even
// when their type matches. A direct row gets none.
std::optional<std::string> first(bool direct, const std::vector<Interface>& interfaces, Interface::Kind kind) {
    if (direct) return std::nullopt;
    for (const auto& interface : interfaces) {
        if (interface.type == kind && !isPeerToPeer(interface.name)) return interface.name;
    }
    return std::nullopt;
}

// The name is tested before the type because a peer-to-peer interface can report itself as Wi-Fi
// and would otherwise count as such.
std::optional<Method> methodOf(const Interface& interface) {
    if (isPeerToPeer(interface.name)) return Method::direct;
    if (interface.type == Interface::Kind::wifi) return Method::wifi;
    if (interface.type == Interface::Kind::wiredEthernet) return Method::wired;
    return std::nullopt;
}

} // namespace

std::optional<std::string> dialInterface(bool direct, const std::vector<Interface>& interfaces) {
    return first(direct, interfaces, Interface::Kind::wiredEthernet);
}

std::optional<std::string> wifiInterface(bool direct, const std::vector<Interface>& interfaces) {
    return first(direct, interfaces, Interface::Kind::wifi);
}

// Wired wins over Wi-Fi whatever the list order: a row seen on Wi-Fi first and Ethernet second is
// still wired.
std::optional<Method> method(bool direct, const std::vector<Interface>& interfaces) {
    if (direct) return Method::direct;
    if (first(false, interfaces, Interface::Kind::wiredEthernet)) return Method::wired;
    if (first(false, interfaces, Interface::Kind::wifi)) return Method::wifi;
    return std::nullopt;
}

// A scope names the exact interface, so it decides alone, even when its method is unknown. Without
// one, the whole path must agree: two wired interfaces give wired, wired plus Wi-Fi gives nullopt.
std::optional<Method> route(const std::optional<Interface>& scope, const std::vector<Interface>& path) {
    if (scope) return methodOf(*scope);
    if (path.empty()) return std::nullopt;
    const auto common = methodOf(path.front());
    for (const auto& interface : path) {
        if (methodOf(interface) != common) return std::nullopt;
    }
    return common;
}

bool isLinkLocal(ByteView address) {
    if (address.size() == 4) return address[0] == 169 && address[1] == 254;
    // The prefix is fe80::/10, so only the top two bits of the second byte count: FE BF passes (BF
    // & C0 = 80), FE C0 does not.
    if (address.size() == 16) return address[0] == 0xFE && (address[1] & 0xC0) == 0x80;
    return false;
}

// An interface without any address in the list gives false, so missing data never counts as
// link-local only.
bool carriesOnlyLinkLocal(const std::string& interface, const std::vector<OwnAddress>& own) {
    bool any = false;
    for (const auto& entry : own) {
        if (entry.interface != interface) continue;
        any = true;
        if (!isLinkLocal(entry.address)) return false;
    }
    return any;
}

Bytes unscoped(ByteView address) {
    Bytes out(address.begin(), address.end());
    // BSD-derived systems can keep the interface index in bytes 2 and 3 of a link-local address.
    // Clearing them turns fe80:4::1 into fe80::1, so equal addresses compare equal.
    if (out.size() == 16 && isLinkLocal(out)) out[2] = out[3] = 0;
    return out;
}

std::string addressText(ByteView address) {
    char buffer[64] = {};
    if (address.size() == 16) {
        const Bytes plain = unscoped(address);
        if (inet_ntop(AF_INET6, plain.data(), buffer, sizeof buffer)) return buffer;
    } else if (address.size() == 4) {
        if (inet_ntop(AF_INET, address.data(), buffer, sizeof buffer)) return buffer;
    }
    return "?";
}

// Answers yes only when every test passes, and otherwise names the first one that failed. The
// scope must be tested before its fields are read.
CableCheck onCable(ByteView mac, const std::optional<Interface>& scope, const std::vector<OwnAddress>& own) {
    if (mac.size() != 16 || !isLinkLocal(mac)) {
        return {false, "cable: no, the Mac’s address " + addressText(mac) + " is not IPv6 link-local"};
    }
    if (!scope) return {false, "cable: no, the Mac’s address names no interface"};
    if (scope->type != Interface::Kind::wiredEthernet || isPeerToPeer(scope->name)) {
        return {false, "cable: no, " + scope->name + " is not wired Ethernet"};
    }
    if (!scope->cableHardware) return {false, "cable: no, " + scope->name + " is not a USB or Thunderbolt link"};
    const Bytes macPlain = unscoped(mac);
    // Looks at own addresses on all interfaces, not just the scope's, since a connection to this
    // device itself can look like a cable.
    for (const auto& entry : own) {
        if (unscoped(entry.address) == macPlain) {
            return {false, "cable: no, " + addressText(mac) + " is this device’s own address"};
        }
    }
    bool any = false;
    for (const auto& entry : own) {
        if (entry.interface != scope->name) continue;
        any = true;
        if (!isLinkLocal(entry.address)) {
            return {false, "cable: no, " + scope->name + " has " + addressText(entry.address)};
        }
    }
    if (!any) return {false, "cable: no, " + scope->name + " has no address"};
    return {true, "cable: yes, " + scope->name + " carries only link-local addresses"};
}

} // namespace tovi::DiscoveryPolicy
