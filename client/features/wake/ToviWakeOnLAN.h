#pragma once

// Wakes a sleeping Mac on this computer's local networks with Wake-on-LAN magic packets over UDP
// port 9. No state; called on the main thread from a menu action, it blocks only for the few sends.
//
// Packets leave on every up, running, broadcast-capable interface that is not loopback or a
// point-to-point link (so never into a VPN tunnel, wherever the default route points), each from a
// socket bound to that interface: first to the limited broadcast 255.255.255.255, then to the
// directed broadcast of each of the interface's networks that holds one of the hints, worked out
// from the interface's own address and netmask. The count returned is the datagrams that left whole.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tovi/core/Bytes.h"

namespace tovi::ToviWakeOnLAN {

constexpr std::uint16_t port = 9;
constexpr std::size_t packetSize = 102;

// Six 0xFF bytes, then the hardware address 16 times; nothing when the text is not a hardware
// address (12 hexadecimal digits once ":" and "-" are removed and the ends trimmed).
std::optional<Bytes> magicPacket(std::string_view macAddress);

// The IPv4 address a hint names (host order), or nothing: names, IPv6 addresses, loopback
// (127/8) and the shared address space where VPN overlays live (100.64.0.0/10) give none.
std::optional<std::uint32_t> hintAddress(std::string_view hint);

// One IPv4 address of an interface, as the system lists it.
struct InterfaceAddress {
    std::string name;
    std::uint32_t address = 0; // host order
    std::uint32_t netmask = 0; // host order
    unsigned flags = 0;        // IFF_* of the interface
};

// Where the packets go: one interface, the address its socket is bound to, the destinations in order.
struct Route {
    std::string interface;
    std::uint32_t source = 0;
    std::vector<std::uint32_t> destinations;
    bool operator==(const Route&) const = default;
};

// The interfaces that reach a local network and the destinations on each, in the system's order.
std::vector<Route> routes(const std::vector<InterfaceAddress>& interfaces, const std::vector<std::string>& lanHints);

// The system's IPv4 interface addresses now (getifaddrs).
std::vector<InterfaceAddress> interfaceAddresses();

// Sends every valid hardware address's packet along `routes(interfaceAddresses(), lanHints)`;
// answers the number of datagrams sent whole (0 when no address is valid or nothing could leave).
int send(const std::vector<std::string>& macAddresses, const std::vector<std::string>& lanHints);

// Dotted text of a host-order IPv4 address.
std::string dotted(std::uint32_t address);

} // namespace tovi::ToviWakeOnLAN
