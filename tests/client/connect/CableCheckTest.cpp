// The cable rule applied to a connection as it stands: its remote address, the link it is
// scoped to and this device's addresses decide, and the answer names why.

#include <gtest/gtest.h>

#include <cstdlib>

#include "connect/CableCheck.h"

namespace tovi {
namespace {

// Only the remote endpoint and the interface carry data; the other members do nothing. The verdict
// can therefore come only from these two and the address list passed beside them.
struct Answered final : SessionConnection {
    std::optional<net::Endpoint> remote;
    std::optional<net::NetworkInterface> interface;
    void setStateHandler(StateHandler) override {}
    void start(Scheduler&) override {}
    void send(Bytes) override {}
    void receive(std::size_t, std::size_t, ReceiveCompletion) override {}
    void cancel() override {}
    std::optional<TLSMetadata> tlsMetadata() const override { return std::nullopt; }
    std::optional<net::NetworkInterface> networkInterface() const override { return interface; }
    std::optional<net::Endpoint> remoteEndpoint() const override { return remote; }
};

// Only the name and address vary; the other fields are fixed, so they cannot account for a
// difference between rows.
net::InterfaceAddress own(const std::string& interface, Bytes address) {
    return net::InterfaceAddress{interface, std::move(address), 64, true, false};
}

// The environment variable assigns kinds to made-up interface names, so the result does not depend
// on the hardware of the machine. It has to be set before the first check.
TEST(CableCheck, TheRemoteAddressAndItsLinkDecide) {
    ::setenv("TOVI_INTERFACE_KINDS", "usbtest0=cable,wltest0=wifi", 1);
    // Builds fe80::1 in its 16-byte form. The four-byte address below is the IPv4 counterpart.
    Bytes linkLocal(16, 0);
    linkLocal[0] = 0xfe;
    linkLocal[1] = 0x80;
    linkLocal[15] = 1;
    const Bytes routable{192, 168, 1, 5};
    struct Row {
        const char* what;
        std::optional<net::Endpoint> remote;
        std::vector<net::InterfaceAddress> own;
        bool cable;
        const char* line;
        bool candidate; // the line goes to the log at info level
        // The default lets rows without an interface of their own leave the field out.
        std::optional<std::string> through = std::nullopt; // the connection's own interface
    };
    const Row rows[] = {
        {"no address", std::nullopt, {}, false, "cable: no, the path names no address", false},
        {"IPv4", net::Endpoint{"169.254.3.4", 7455}, {own("usbtest0", linkLocal)}, false,
         "cable: no, the Mac\u2019s address 169.254.3.4 is not IPv6 link-local", false},
        {"a name", net::Endpoint{"studio.local", 7455}, {}, false, "cable: no, the Mac has a name, not an address", false},
        {"link-local on the cable", net::Endpoint{"fe80::2%usbtest0", 7455}, {own("usbtest0", linkLocal)}, true,
         "cable: yes, usbtest0 carries only link-local addresses", true},
        {"link-local on Wi-Fi", net::Endpoint{"fe80::2%wltest0", 7455}, {own("wltest0", linkLocal)}, false,
         "cable: no, wltest0 is not wired Ethernet", true},
        {"a wired network with a router", net::Endpoint{"fe80::2%usbtest0", 7455},
         {own("usbtest0", linkLocal), own("usbtest0", routable)}, false, "cable: no, usbtest0 has 192.168.1.5", true},
        {"loopback", net::Endpoint{"::1", 7455}, {}, false, "cable: no, the Mac\u2019s address ::1 is not IPv6 link-local",
         false},
        // Without a scope the connection's own interface names the link.
        {"link-local, unscoped, on the cable", net::Endpoint{"fe80::2", 7455}, {own("usbtest0", linkLocal)}, true,
         "cable: yes, usbtest0 carries only link-local addresses", true, "usbtest0"},
        {"link-local, unscoped, no interface", net::Endpoint{"fe80::2", 7455}, {own("usbtest0", linkLocal)}, false,
         "cable: no, the Mac\u2019s address names no interface", true},
    };
    for (const auto& row : rows) {
        Answered connection;
        connection.remote = row.remote;
        // Set only where a row names one. The same unscoped fe80::2 is a yes with usbtest0 here
        // and a no without it.
        if (row.through) connection.interface = net::NetworkInterface{*row.through, 1, net::InterfaceKind::wiredEthernet};
        const auto check = cableCheck(connection, row.own);
        EXPECT_EQ(check.cable, row.cable) << row.what;
        EXPECT_EQ(check.console, row.line) << row.what;
        // Being a candidate depends on the remote address alone: each fe80:: row is one, even
        // where the verdict is no, while a missing address, IPv4, a host name and ::1 are not.
        EXPECT_EQ(cableCandidate(connection), row.candidate) << row.what;
    }
    ::unsetenv("TOVI_INTERFACE_KINDS");
}

} // namespace
} // namespace tovi
