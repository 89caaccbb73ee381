/*
 * Describes network interfaces and lists the addresses they hold. A description starts from the
 * kind found in sysfs, adds the cable and tunnel flags, and is then replaced field by field if
 * TOVI_INTERFACE_KINDS names the interface. The address list comes straight from getifaddrs and
 * does not consult the overrides. Nothing is cached, so each call sees the system and the
 * environment as they are at that moment.
 */
#include "tovi/net/InterfaceCatalog.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace tovi::net {
namespace {

// The subsystem link's last path component names the bus, so a target ending in bus/usb gives usb.
// An interface without such a link counts as not on a cable bus.
bool onCableBus(const std::string& name) {
    std::error_code error;
    const auto subsystem = std::filesystem::read_symlink("/sys/class/net/" + name + "/device/subsystem", error);
    if (error) return false;
    const auto bus = subsystem.filename().string();
    return bus == "usb" || bus == "thunderbolt";
}

bool isTunnelLink(const std::string& name) {
    const std::filesystem::path folder = std::filesystem::path("/sys/class/net") / name;
    std::error_code error;
    if (std::filesystem::exists(folder / "tun_flags", error)) return true;
    // An unreadable type stays -1, which matches none of the tunnel types below.
    int type = -1;
    if (FILE* file = std::fopen((folder / "type").c_str(), "r")) {
        if (std::fscanf(file, "%d", &type) != 1) type = -1;
        std::fclose(file);
    }
    // ARPHRD_NONE (WireGuard), ARPHRD_TUNNEL, TUNNEL6, SIT, IPGRE, IP6GRE.
    return type == 65534 || type == 768 || type == 769 || type == 776 || type == 778 || type == 823;
}

int prefixOf(const sockaddr* mask) {
    if (!mask) return -1;
    int bits = 0;
    if (mask->sa_family == AF_INET) {
        bits = std::popcount(reinterpret_cast<const sockaddr_in*>(mask)->sin_addr.s_addr);
    } else if (mask->sa_family == AF_INET6) {
        for (const auto byte : reinterpret_cast<const sockaddr_in6*>(mask)->sin6_addr.s6_addr) bits += std::popcount(byte);
    } else {
        return -1;
    }
    return bits;
}

} // namespace

// Reads comma-separated name=kind items. Names and kinds are matched exactly, with no trimming of
// spaces, and an item with no equals sign, an empty name or an unknown kind is skipped:
// "eth0=cable,=wifi,wlan0=fast" yields only eth0, wired with cableHardware set.
std::map<std::string, InterfaceInfo> parseInterfaceOverrides(const std::string& text) {
    std::map<std::string, InterfaceInfo> out;
    std::stringstream items(text);
    std::string item;
    while (std::getline(items, item, ',')) {
        const auto equals = item.find('=');
        if (equals == std::string::npos || equals == 0) continue;
        InterfaceInfo info;
        info.name = item.substr(0, equals);
        const std::string kind = item.substr(equals + 1);
        if (kind == "wired") info.kind = InterfaceKind::wiredEthernet;
        else if (kind == "cable") info.kind = InterfaceKind::wiredEthernet, info.cableHardware = true;
        else if (kind == "wifi") info.kind = InterfaceKind::wifi;
        else if (kind == "cellular") info.kind = InterfaceKind::cellular;
        else if (kind == "loopback") info.kind = InterfaceKind::loopback;
        else if (kind == "other") info.kind = InterfaceKind::other;
        else if (kind == "tunnel") info.kind = InterfaceKind::other, info.tunnel = true;
        else continue;
        // A name given twice keeps its last valid item.
        out[info.name] = info;
    }
    return out;
}

InterfaceInfo describeInterface(const std::string& name) {
    InterfaceInfo info{name, if_nametoindex(name.c_str()), interfaceKind(name), false};
    // Each flag is looked up only for the kind it refines: cable hardware for wired links, tunnel
    // for links classed as other.
    info.cableHardware = info.kind == InterfaceKind::wiredEthernet && onCableBus(name);
    info.tunnel = info.kind == InterfaceKind::other && isTunnelLink(name);
    if (const char* text = std::getenv("TOVI_INTERFACE_KINDS")) {
        const auto overrides = parseInterfaceOverrides(text);
        if (const auto found = overrides.find(name); found != overrides.end()) {
            // All three fields are replaced together, so a flag detected for the real kind cannot
            // linger beside an overridden one. The name and index stay those of the real
            // interface.
            info.kind = found->second.kind;
            info.cableHardware = found->second.cableHardware;
            info.tunnel = found->second.tunnel;
        }
    }
    return info;
}

// Gives one entry per address, so an interface with an IPv4 and an IPv6 address appears twice.
// Address bytes are in network order, 4 or 16 of them. If getifaddrs fails the result is empty,
// just as with no addresses.
std::vector<InterfaceAddress> addressSnapshot() {
    std::vector<InterfaceAddress> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (ifaddrs* item = list; item; item = item->ifa_next) {
        if (!item->ifa_addr || !item->ifa_name) continue;
        InterfaceAddress entry;
        entry.interface = item->ifa_name;
        entry.up = (item->ifa_flags & IFF_UP) != 0;
        entry.loopback = (item->ifa_flags & IFF_LOOPBACK) != 0;
        if (item->ifa_addr->sa_family == AF_INET) {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(&reinterpret_cast<sockaddr_in*>(item->ifa_addr)->sin_addr);
            entry.address.assign(bytes, bytes + 4);
        } else if (item->ifa_addr->sa_family == AF_INET6) {
            const auto* bytes = reinterpret_cast<sockaddr_in6*>(item->ifa_addr)->sin6_addr.s6_addr;
            entry.address.assign(bytes, bytes + 16);
        } else {
            continue;
        }
        if (const int prefix = prefixOf(item->ifa_netmask); prefix >= 0) entry.prefix = prefix;
        out.push_back(std::move(entry));
    }
    freeifaddrs(list);
    return out;
}

} // namespace tovi::net
