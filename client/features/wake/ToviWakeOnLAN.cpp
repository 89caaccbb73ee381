/*
 * Sends wake packets for a set of hardware addresses out of every usable LAN interface. send
 * builds the packets, lists the interfaces, lets routes choose a source address and broadcast
 * destinations for each, and sends every packet to every destination from a socket bound to that
 * source. Addresses are held as 32-bit numbers in host byte order and converted only where they
 * meet the socket structures, which keeps the mask arithmetic plain. Input that cannot be parsed
 * is skipped, so one bad address or hint does not hold back the others.
 */
#include "ToviWakeOnLAN.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tovi::ToviWakeOnLAN {
namespace {

constexpr std::uint32_t limitedBroadcast = 0xFFFFFFFFu;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A part of a dotted hint: a decimal number from 0 to 255 (leading zeros allowed), or nothing.
std::optional<std::uint32_t> octet(std::string_view part) {
    // The empty part needs its own test, because all_of is true for an empty range.
    if (part.empty() || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    while (part.size() > 1 && part.front() == '0') part.remove_prefix(1);
    // Leading zeros are gone by now, so 0010 counts as 10. At most three digits remain, which
    // keeps the sum below 1000 and clear of overflow.
    if (part.size() > 3) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : part) value = value * 10 + std::uint32_t(c - '0');
    return value <= 255 ? std::optional(value) : std::nullopt;
}

// A LAN interface: up with carrier, broadcast-capable, neither loopback nor a tunnel's
// point-to-point link.
bool reachesLAN(unsigned flags) {
    // Every condition must hold, since a limited broadcast on a link without carrier or broadcast
    // support would reach no sleeping machine.
    return (flags & IFF_UP) && (flags & IFF_RUNNING) && (flags & IFF_BROADCAST) && !(flags & IFF_LOOPBACK) &&
           !(flags & IFF_POINTOPOINT);
}

// Keeps the first occurrence, so two hints in one subnet do not send the same packets twice.
void addOnce(std::vector<std::uint32_t>& list, std::uint32_t address) {
    if (std::find(list.begin(), list.end(), address) == list.end()) list.push_back(address);
}

} // namespace

std::optional<Bytes> magicPacket(std::string_view macAddress) {
    while (!macAddress.empty() && isSpace(macAddress.front())) macAddress.remove_prefix(1);
    while (!macAddress.empty() && isSpace(macAddress.back())) macAddress.remove_suffix(1);
    std::string digits;
    // Separators are dropped wherever they stand, so colons, dashes and plain digits are all
    // accepted; only the count of remaining characters matters.
    for (const char c : macAddress)
        if (c != ':' && c != '-') digits.push_back(c);
    if (digits.size() != 12) return std::nullopt;
    std::array<std::uint8_t, 6> hardware{};
    for (std::size_t i = 0; i < 6; ++i) {
        const int high = hexDigit(digits[2 * i]), low = hexDigit(digits[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // The digits a4 give 10 * 16 + 4 = 164.
        hardware[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    // Six bytes of 0xFF, then the hardware address sixteen times: 6 + 16 * 6 = 102 bytes. Network
    // cards look for this pattern in the payload.
    Bytes packet(6, 0xFF);
    packet.reserve(packetSize);
    for (int repeat = 0; repeat < 16; ++repeat) packet.insert(packet.end(), hardware.begin(), hardware.end());
    return packet;
}

// Reads an IPv4 address out of a dotted name. Parts that are not octets are passed over, so
// 192.168.1.20.local still gives its address, while a name without numbers gives nothing.
std::optional<std::uint32_t> hintAddress(std::string_view hint) {
    std::vector<std::uint32_t> numbers;
    while (!hint.empty()) {
        const auto dot = hint.find('.');
        const auto part = hint.substr(0, dot);
        if (const auto value = octet(part)) numbers.push_back(*value);
        if (dot == std::string_view::npos) break;
        hint.remove_prefix(dot + 1);
    }
    // Exactly four numbers are needed; with fewer or more it is unclear which ones form the
    // address.
    if (numbers.size() != 4) return std::nullopt;
    // Loopback names this machine, not one on the LAN.
    if (numbers[0] == 127) return std::nullopt;
    if (numbers[0] == 100 && numbers[1] >= 64 && numbers[1] <= 127) return std::nullopt;
    return numbers[0] << 24 | numbers[1] << 16 | numbers[2] << 8 | numbers[3];
}

// Gives one route per interface name. Its source is the first usable address seen; further
// addresses of the same interface add only destinations.
std::vector<Route> routes(const std::vector<InterfaceAddress>& interfaces, const std::vector<std::string>& lanHints) {
    std::vector<std::uint32_t> hints;
    for (const auto& hint : lanHints)
        if (const auto address = hintAddress(hint)) hints.push_back(*address);
    std::vector<Route> out;
    for (const auto& entry : interfaces) {
        if (!reachesLAN(entry.flags) || entry.address == 0) continue;
        auto route = std::find_if(out.begin(), out.end(), [&](const Route& r) { return r.interface == entry.name; });
        if (route == out.end()) {
            // The limited broadcast is there from the start, so an interface is used even when no
            // hint matches its subnet.
            out.push_back({entry.name, entry.address, {limitedBroadcast}});
            // push_back may have moved the elements, so the iterator is taken again.
            route = out.end() - 1;
        }
        // A /31 or /32 has no broadcast address of its own.
        if (entry.netmask == 0 || (~entry.netmask) <= 1) continue;
        for (const auto hint : hints) {
            if ((hint & entry.netmask) == (entry.address & entry.netmask)) addOnce(route->destinations, entry.address | ~entry.netmask);
        }
    }
    return out;
}

std::vector<InterfaceAddress> interfaceAddresses() {
    std::vector<InterfaceAddress> out;
    ifaddrs* list = nullptr;
    // A failure looks like a machine without interfaces, and send then returns 0.
    if (::getifaddrs(&list) != 0) return out;
    for (auto* item = list; item; item = item->ifa_next) {
        // getifaddrs also lists interfaces without an address, whose ifa_addr is null, and one
        // entry per address family; only IPv4 is kept.
        if (!item->ifa_addr || item->ifa_addr->sa_family != AF_INET || !item->ifa_name) continue;
        InterfaceAddress entry;
        entry.name = item->ifa_name;
        entry.address = ntohl(reinterpret_cast<const sockaddr_in*>(item->ifa_addr)->sin_addr.s_addr);
        if (item->ifa_netmask && item->ifa_netmask->sa_family == AF_INET)
            entry.netmask = ntohl(reinterpret_cast<const sockaddr_in*>(item->ifa_netmask)->sin_addr.s_addr);
        entry.flags = item->ifa_flags;
        out.push_back(std::move(entry));
    }
    ::freeifaddrs(list);
    return out;
}

// Returns the number of datagrams handed to the network, not of machines woken: one packet to two
// destinations counts as 2, and broadcasts get no answer.
int send(const std::vector<std::string>& macAddresses, const std::vector<std::string>& lanHints) {
    std::vector<Bytes> packets;
    for (const auto& text : macAddresses)
        if (auto packet = magicPacket(text)) packets.push_back(std::move(*packet));
    // Leaves before any interface is listed or socket opened when no address was usable.
    if (packets.empty()) return 0;
    int sent = 0;
    for (const auto& route : routes(interfaceAddresses(), lanHints)) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
        // Failures stay within one route; the remaining interfaces are still tried.
        if (fd < 0) continue;
        // Without SO_BROADCAST the kernel refuses to send to a broadcast address.
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        // Pinned to the interface (where the kernel allows it) and, always, to its address: the
        // limited broadcast from a bound source leaves by that source's interface, not the default route.
        ::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, route.interface.c_str(), socklen_t(route.interface.size()));
        sockaddr_in local{};
        local.sin_family = AF_INET;
        // The local port stays 0, so the kernel picks a free one.
        local.sin_addr.s_addr = htonl(route.source);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
            ::close(fd);
            continue;
        }
        for (const auto destination : route.destinations) {
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(port);
            to.sin_addr.s_addr = htonl(destination);
            for (const auto& packet : packets) {
                const auto n = ::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
                // A failed send is not counted and does not stop the rest.
                if (n == static_cast<ssize_t>(packet.size())) ++sent;
            }
        }
        ::close(fd);
    }
    return sent;
}

// The reverse of the packing in hintAddress, highest byte first: 0xC0A80114 gives 192.168.1.20.
std::string dotted(std::uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

} // namespace tovi::ToviWakeOnLAN
