/*
 * Formats endpoints as text and works out what sort of interface a connection runs over. The kind
 * is read from entries under /sys/class/net, while the owner of a local address is found by
 * walking the getifaddrs list. That lookup takes its kind from describeInterface, which starts
 * from interfaceKind here and then applies any override.
 */
#include "tovi/net/Endpoint.h"
#include "tovi/net/InterfaceCatalog.h"

#include <cstring>
#include <fstream>
#include <filesystem>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace tovi::net {

// A host containing a colon is bracketed to keep its colons apart from the port's: ::1 with port
// 443 gives [::1]:443.
std::string Endpoint::text() const {
    if (host.find(':') != std::string::npos) return "[" + host + "]:" + std::to_string(port);
    return host + ":" + std::to_string(port);
}

InterfaceKind interfaceKind(const std::string& name) {
    const std::filesystem::path folder = std::filesystem::path("/sys/class/net") / name;
    std::error_code error;
    // Tested before the type number, so that a wireless device whose type is 1 is not taken for a
    // wired one.
    if (std::filesystem::exists(folder / "wireless", error) || std::filesystem::exists(folder / "phy80211", error)) {
        return InterfaceKind::wifi;
    }
    std::ifstream typeFile(folder / "type");
    // Stays -1 when the file cannot be opened, which ends in other unless the name starts with
    // wwan.
    int type = -1;
    typeFile >> type;
    if (type == 772) return InterfaceKind::loopback; // ARPHRD_LOOPBACK
    if (type == 519 || type == 530 || name.rfind("wwan", 0) == 0) return InterfaceKind::cellular; // raw IP modems
    if (type == 1 && !std::filesystem::exists(folder / "bridge", error) && !std::filesystem::exists(folder / "tun_flags", error)) {
        return std::filesystem::exists(folder / "device", error) ? InterfaceKind::wiredEthernet : InterfaceKind::other;
    }
    return InterfaceKind::other;
}

std::optional<NetworkInterface> interfaceHolding(const std::string& localAddress) {
    std::string address = localAddress;
    // inet_pton accepts no zone suffix, so fe80::1%eth0 is looked up as fe80::1.
    if (const auto percent = address.find('%'); percent != std::string::npos) address.resize(percent);
    in6_addr v6{};
    in_addr v4{};
    const bool isV6 = inet_pton(AF_INET6, address.c_str(), &v6) == 1;
    const bool isV4 = !isV6 && inet_pton(AF_INET, address.c_str(), &v4) == 1;
    if (!isV6 && !isV4) return std::nullopt;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return std::nullopt;
    std::optional<NetworkInterface> found;
    for (ifaddrs* item = list; item && !found; item = item->ifa_next) {
        if (!item->ifa_addr || !item->ifa_name) continue;
        bool match = false;
        if (isV4 && item->ifa_addr->sa_family == AF_INET) {
            match = std::memcmp(&reinterpret_cast<sockaddr_in*>(item->ifa_addr)->sin_addr, &v4, sizeof v4) == 0;
        } else if (isV6 && item->ifa_addr->sa_family == AF_INET6) {
            match = std::memcmp(&reinterpret_cast<sockaddr_in6*>(item->ifa_addr)->sin6_addr, &v6, sizeof v6) == 0;
        }
        // The catalog's kind, so that the test override of kinds holds for connections too.
        if (match)
            found = NetworkInterface{item->ifa_name, if_nametoindex(item->ifa_name), describeInterface(item->ifa_name).kind};
    }
    freeifaddrs(list);
    return found;
}

} // namespace tovi::net
