/*
 * Checks the rules that turn interface names, kinds and raw address bytes into a choice of
 * interface, a connection method and a verdict on a direct cable. The functions are called with
 * plain values, so no real interface is needed and the tests share no state. Addresses are written
 * as text and parsed into 4 or 16 bytes first, the form the rules work on. The cable check builds
 * on the link-local rules and also explains its answer in a sentence.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "connect/DiscoveryPolicy.h"

using namespace tovi;
using namespace tovi::DiscoveryPolicy;
using K = Interface::Kind;

namespace {
// IPv6 is tried first with room for 16 bytes, then the buffer shrinks to 4 for IPv4. Text that is
// neither fails the test at this point.
Bytes ip(const char* text) {
    Bytes out(16);
    if (inet_pton(AF_INET6, text, out.data()) == 1) return out;
    out.resize(4);
    EXPECT_EQ(inet_pton(AF_INET, text, out.data()), 1) << text;
    return out;
}
} // namespace

TEST(InterfaceRules, DialInterfacesAndMethods) {
    const std::vector<Interface> interfaces{{"llw0", K::wiredEthernet}, {"wlan0", K::wifi}, {"eth1", K::wiredEthernet}};
    // llw0 is listed first and has the wired kind, but it is passed over for eth1. The next lines
    // show that it does not make the method wired either.
    EXPECT_EQ(dialInterface(false, interfaces), "eth1");
    EXPECT_EQ(wifiInterface(false, interfaces), "wlan0");
    EXPECT_EQ(dialInterface(true, interfaces), std::nullopt);
    EXPECT_EQ(method(false, interfaces), Method::wired);
    EXPECT_EQ(method(false, {{"llw0", K::wiredEthernet}, {"wlan0", K::wifi}}), Method::wifi);
    EXPECT_EQ(method(true, {}), Method::direct);
    EXPECT_EQ(method(false, {{"wwan0", K::cellular}}), std::nullopt);
}

TEST(InterfaceRules, RouteOfAConnection) {
    EXPECT_EQ(route(Interface{"wwan0", K::cellular}, {}), std::nullopt);
    EXPECT_EQ(route(Interface{"awdl0", K::wifi}, {}), Method::direct);
    // With no interface known for the connection, the candidates decide only if they agree: Wi-Fi
    // with wired gives nothing, two Wi-Fi ones give Wi-Fi.
    EXPECT_EQ(route(std::nullopt, {{"wlan0", K::wifi}, {"eth0", K::wiredEthernet}}), std::nullopt);
    EXPECT_EQ(route(std::nullopt, {{"wlan0", K::wifi}, {"wlan1", K::wifi}}), Method::wifi);
    EXPECT_EQ(route(std::nullopt, {}), std::nullopt);
}

TEST(InterfaceRules, LinkLocalOnParsedBytes) {
    // The IPv6 link-local range is fe80::/10, so the second byte runs from 0x80 to 0xBF: febf::1
    // is inside and fec0::1 is just outside.
    const std::pair<const char*, bool> table[] = {
        {"169.254.1.2", true}, {"169.253.1.2", false}, {"fe80::1", true},  {"febf::1", true},
        {"fe90::1", true},     {"fec0::1", false},     {"fd00::1", false}, {"192.168.1.2", false},
    };
    for (const auto& [text, linkLocal] : table) EXPECT_EQ(isLinkLocal(ip(text)), linkLocal) << text;
    EXPECT_FALSE(isLinkLocal(Bytes(5, 0)));

    const std::vector<OwnAddress> own{{"eth1", ip("169.254.1.2")}, {"eth1", ip("fe80::2")}, {"eth2", ip("fe80::3")},
                                      {"eth2", ip("192.168.1.2")}};
    EXPECT_TRUE(carriesOnlyLinkLocal("eth1", own));
    EXPECT_FALSE(carriesOnlyLinkLocal("eth2", own));
    // An interface without addresses does not count as link-local only, although there is nothing
    // to contradict it.
    EXPECT_FALSE(carriesOnlyLinkLocal("eth3", own));
}

TEST(InterfaceRules, AddressText) {
    Bytes scoped = ip("fe80::1");
    // Some systems store the interface index in bytes 2 and 3 of a link-local address. It must not
    // appear in the text.
    scoped[3] = 4;
    EXPECT_EQ(addressText(scoped), "fe80::1");
    EXPECT_EQ(addressText(ip("10.0.0.1")), "10.0.0.1");
    EXPECT_EQ(addressText(Bytes(5, 0)), "?");
    EXPECT_EQ(unscoped(ip("2001:db8::1")), ip("2001:db8::1"));
}

TEST(CableCheck, FirstFailingStepExplains) {
    const Interface usb{"usb0", K::wiredEthernet, true};
    const std::vector<OwnAddress> own{{"usb0", ip("fe80::2")}, {"eth0", ip("192.168.1.5")}};
    struct Case {
        Bytes mac;
        std::optional<Interface> scope;
        std::vector<OwnAddress> own;
        CableCheck expected;
    };
    // Each refusal passes the steps before the one it names, so reordering the checks changes the
    // sentence. The last case meets them all, and eth0's routable address does no harm because
    // usb0 alone is judged.
    const Case cases[] = {
        {ip("169.254.3.3"), usb, own, {false, "cable: no, the Mac’s address 169.254.3.3 is not IPv6 link-local"}},
        {ip("fe80::1"), std::nullopt, own, {false, "cable: no, the Mac’s address names no interface"}},
        {ip("fe80::1"), Interface{"wlan0", K::wifi, true}, own, {false, "cable: no, wlan0 is not wired Ethernet"}},
        {ip("fe80::1"), Interface{"llw0", K::wiredEthernet, true}, own, {false, "cable: no, llw0 is not wired Ethernet"}},
        {ip("fe80::1"), Interface{"veth0", K::wiredEthernet, false}, own,
         {false, "cable: no, veth0 is not a USB or Thunderbolt link"}},
        {ip("fe80::2"), usb, own, {false, "cable: no, fe80::2 is this device’s own address"}},
        {ip("fe80::1"), usb, {{"eth0", ip("192.168.1.5")}}, {false, "cable: no, usb0 has no address"}},
        {ip("fe80::1"), usb, {{"usb0", ip("fe80::2")}, {"usb0", ip("10.1.1.1")}}, {false, "cable: no, usb0 has 10.1.1.1"}},
        {ip("fe80::1"), usb, own, {true, "cable: yes, usb0 carries only link-local addresses"}},
    };
    for (const auto& c : cases) EXPECT_EQ(onCable(c.mac, c.scope, c.own), c.expected) << c.expected.console;
}
