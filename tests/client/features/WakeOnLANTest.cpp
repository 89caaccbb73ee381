// Wake-on-LAN without a network: the magic packet from each way of writing a hardware address,
// which hints name an address, and where the packets go for a set of interfaces (netmasks other
// than /24, tunnels and the default route's interface left out, loopback, interfaces down).

#include <gtest/gtest.h>

#include <net/if.h>

#include "ToviWakeOnLAN.h"

namespace tovi {
namespace {

using namespace ToviWakeOnLAN;

std::uint32_t ip(std::string_view text) { return *hintAddress(text); }

TEST(WakeOnLAN, MagicPacketIsSixFFsThenTheAddressSixteenTimes) {
    const auto packet = magicPacket("AA:BB:CC:DD:EE:0f");
    ASSERT_TRUE(packet);
    ASSERT_EQ(packet->size(), packetSize);
    for (int i = 0; i < 6; ++i) EXPECT_EQ((*packet)[i], 0xFF);
    const Bytes hardware{0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x0F};
    for (int repeat = 0; repeat < 16; ++repeat)
        EXPECT_EQ(Bytes(packet->begin() + 6 + 6 * repeat, packet->begin() + 12 + 6 * repeat), hardware) << repeat;
    for (const char* same : {"aa-bb-cc-dd-ee-0F", "aabbccddee0f", "  AA:BB:CC:DD:EE:0F\n", "\taa:bb-cc:dd-ee:0f\r\n"})
        EXPECT_EQ(magicPacket(same), packet) << same;
    for (const char* bad : {"", "AA:BB:CC:DD:EE", "AA BB CC DD EE FF", "AA:BB:CC:DD:EE:FG", "AA:BB:CC:DD:EE:FF:00",
                            "+A:BB:CC:DD:EE:FF", "0xAABBCCDDEEFF"})
        EXPECT_FALSE(magicPacket(bad)) << bad;
}

TEST(WakeOnLAN, HintsNameIPv4AddressesOutsideLoopbackAndTheVPNSpace) {
    struct Case {
        const char* hint;
        std::optional<std::uint32_t> address;
    };
    const Case cases[] = {
        {"192.168.1.23", 0xC0A80117u},
        {"10.0.0.255", 0x0A0000FFu},
        {"192..168.1.23", 0xC0A80117u}, // empty parts are dropped
        {"010.1.2.3", 0x0A010203u},
        {"100.20.1.4", 0x64140104u},    // 100 below the shared space
        {"100.200.1.4", 0x64C80104u},   // and above it: ordinary networks, so they get a broadcast
        {"100.64.0.1", std::nullopt},   // the shared space 100.64.0.0/10, where VPN overlays live
        {"100.101.5.9", std::nullopt},
        {"100.127.255.255", std::nullopt},
        {"127.0.0.1", std::nullopt},
        {"192.168.1", std::nullopt},
        {"192.168.1.256", std::nullopt},
        {"fd7a:115c:a1e0::1", std::nullopt},
        {"studio.local", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(hintAddress(c.hint), c.address) << c.hint;
}

TEST(WakeOnLAN, EachLANInterfaceSendsTheLimitedThenItsOwnDirectedBroadcasts) {
    const unsigned lan = IFF_UP | IFF_RUNNING | IFF_BROADCAST | IFF_MULTICAST;
    const std::vector<InterfaceAddress> interfaces{
        {"lo", ip("127.0.0.1"), 0xFF000000u, IFF_UP | IFF_RUNNING | IFF_LOOPBACK},
        {"eth0", ip("10.20.0.5"), 0xFFFFFE00u, lan},            // a /23: 10.20.0.0 to 10.20.1.255
        {"wlan0", ip("192.168.7.10"), 0xFFFFFF80u, lan},        // a /25: 192.168.7.0 to .127
        {"wlan0", ip("172.16.9.9"), 0xFFFF0000u, lan},          // a second address on the same link
        {"tun0", ip("100.101.1.2"), 0xFFFFFFFFu, IFF_UP | IFF_RUNNING | IFF_POINTOPOINT | IFF_NOARP},
        {"eth1", ip("10.99.0.2"), 0xFFFFFF00u, IFF_UP | IFF_BROADCAST}, // no carrier
        {"eth2", ip("10.98.0.2"), 0xFFFFFF00u, IFF_BROADCAST},          // down
    };
    // The Mac's saved LAN addresses: one in each network, one nowhere near, one repeated.
    const auto planned = routes(interfaces, {"10.20.0.77", "192.168.7.100", "10.20.1.4", "192.168.50.2", "172.16.200.1"});
    const std::vector<Route> expected{
        {"eth0", ip("10.20.0.5"), {0xFFFFFFFFu, ip("10.20.1.255")}},
        {"wlan0", ip("192.168.7.10"), {0xFFFFFFFFu, ip("192.168.7.127"), ip("172.16.255.255")}},
    };
    EXPECT_EQ(planned, expected);
    // Without hints each LAN interface still gets the limited broadcast.
    EXPECT_EQ(routes(interfaces, {}), (std::vector<Route>{{"eth0", ip("10.20.0.5"), {0xFFFFFFFFu}},
                                                          {"wlan0", ip("192.168.7.10"), {0xFFFFFFFFu}}}));
    // Only a tunnel and loopback: nowhere to send.
    EXPECT_TRUE(routes({interfaces[0], interfaces[4]}, {"10.20.0.77"}).empty());
}

TEST(WakeOnLAN, NothingValidSendsNothing) {
    EXPECT_EQ(send({}, {"192.168.1.2"}), 0);
    EXPECT_EQ(send({"not a hardware address", "AA:BB"}, {}), 0);
}

} // namespace
} // namespace tovi
