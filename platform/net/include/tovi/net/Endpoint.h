#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tovi::net {

// A host and port. The host is a numeric address (IPv6 without brackets, optionally with
// "%interface") or a name that is looked up when dialling.
struct Endpoint {
    std::string host;
    std::uint16_t port = 0;

    // "192.0.2.1:7455", "[fe80::1%en0]:7455", "mac.local:7455".
    std::string text() const;
    bool operator==(const Endpoint&) const = default;
};

enum class InterfaceKind { wifi, wiredEthernet, cellular, loopback, other };

// The interface a connection runs over.
struct NetworkInterface {
    std::string name;
    std::uint32_t index = 0;
    InterfaceKind kind = InterfaceKind::other;
    bool operator==(const NetworkInterface&) const = default;
};

// The interface that holds the given local address (numeric, as in Endpoint::host), if any.
std::optional<NetworkInterface> interfaceHolding(const std::string& localAddress);

// The kind of the named interface, read from /sys/class/net.
InterfaceKind interfaceKind(const std::string& name);

} // namespace tovi::net
