#pragma once

// This machine's network interfaces as the discovery rules see them: the kind of each (from
// /sys/class/net: a wireless folder is Wi-Fi, a hardware Ethernet is wired), whether its hardware
// sits on USB or Thunderbolt (device/subsystem), and a snapshot of every address.
//
// Tests override kinds by name through the environment, for links that have no hardware behind
// them:  TOVI_INTERFACE_KINDS="veth0=wired,veth1=wifi,veth2=cable"  ("cable": wired Ethernet on
// USB or Thunderbolt hardware; also "cellular", "loopback", "other").

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tovi/core/Bytes.h"
#include "tovi/net/Endpoint.h"

namespace tovi::net {

struct InterfaceInfo {
    std::string name;
    std::uint32_t index = 0;
    InterfaceKind kind = InterfaceKind::other;
    bool cableHardware = false; // USB or Thunderbolt network hardware
    // A VPN's kind of link: TUN devices, WireGuard and IP-in-IP or GRE tunnels. Virtual Ethernet
    // (veth, bridges) is not a tunnel, though its kind is other too.
    bool tunnel = false;
    bool operator==(const InterfaceInfo&) const = default;
};

struct InterfaceAddress {
    std::string interface;
    Bytes address;           // 4 or 16 bytes, network order (IPv6 without scope)
    std::optional<int> prefix; // from the netmask, when there is one
    bool up = false;
    bool loopback = false;
    bool operator==(const InterfaceAddress&) const = default;
};

// Reads sysfs and the override; an unknown name gives kind other.
InterfaceInfo describeInterface(const std::string& name);

// Every address of every interface, in the system's order; empty when the list cannot be read.
std::vector<InterfaceAddress> addressSnapshot();

// The override table as parsed from its text (for tests of the parser and for callers that set it).
std::map<std::string, InterfaceInfo> parseInterfaceOverrides(const std::string& text);

} // namespace tovi::net
