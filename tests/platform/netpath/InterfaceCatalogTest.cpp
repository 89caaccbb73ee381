/*
 * Checks how interface overrides are parsed from text and from the environment, and that the
 * address snapshot lists loopback. The machine must name its loopback interface lo.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "tovi/net/InterfaceCatalog.h"

using namespace tovi::net;

TEST(InterfaceCatalog, OverridesNameVethsWiredWifiOrCable) {
    // Seven entries go in and four survive: one has no equals sign, one no name and one an unknown
    // kind.
    const auto table = parseInterfaceOverrides("veth0=wired,veth1=wifi,veth2=cable,bad,=wifi,veth3=plasma,wg0=tunnel");
    ASSERT_EQ(table.size(), 4u);
    EXPECT_TRUE(table.at("wg0").tunnel);
    EXPECT_FALSE(table.at("veth0").tunnel);
    EXPECT_EQ(table.at("veth0").kind, InterfaceKind::wiredEthernet);
    EXPECT_FALSE(table.at("veth0").cableHardware);
    EXPECT_EQ(table.at("veth1").kind, InterfaceKind::wifi);
    // Cable has the same kind as wired; cableHardware is what tells them apart.
    EXPECT_EQ(table.at("veth2").kind, InterfaceKind::wiredEthernet);
    EXPECT_TRUE(table.at("veth2").cableHardware);

    setenv("TOVI_INTERFACE_KINDS", "lo=cable", 1);
    const auto lo = describeInterface("lo");
    // Unset before the next calls, which show that the variable is read afresh each time.
    unsetenv("TOVI_INTERFACE_KINDS");
    EXPECT_TRUE(lo.cableHardware);
    EXPECT_EQ(describeInterface("lo").kind, InterfaceKind::loopback);
    EXPECT_FALSE(describeInterface("lo").cableHardware);
}

TEST(InterfaceCatalog, SnapshotHasLoopbackWithItsPrefix) {
    bool sawLoopback = false;
    for (const auto& address : addressSnapshot()) {
        // Four bytes keep IPv4 only; the IPv6 loopback would fail the checks for 127 and /8.
        if (address.interface != "lo" || address.address.size() != 4) continue;
        sawLoopback = true;
        EXPECT_TRUE(address.loopback);
        EXPECT_EQ(address.address[0], 127);
        EXPECT_EQ(address.prefix, 8);
    }
    EXPECT_TRUE(sawLoopback);
}
