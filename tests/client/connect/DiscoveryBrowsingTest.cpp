/*
 * Checks the discovery rules as plain functions: time goes in as a number and the result comes
 * back as a value, with no clock or browser involved. Functions that keep history take their
 * previous result as input, so the tests feed one call's output into the next. The time windows
 * exclude their end: a 10 s memory that began at 1 still holds at 10.9 and has lapsed at 11.
 */
#include <gtest/gtest.h>

#include "connect/DiscoveryPolicy.h"

using namespace tovi;
using namespace tovi::DiscoveryPolicy;

TEST(DiscoveryDecide, Table) {
    struct Case {
        const char* what;
        Input input;
        Output expected;
    };
    // The search begins at 100, so the 3 s mark is 103. "Desk" is remembered but not on the
    // network unless a case adds it.
    Input base;
    base.searchingSince = 100;
    base.remembered = {"Desk"};
    // Changes a copy, so no case affects another.
    const auto with = [&](auto change) {
        Input in = base;
        change(in);
        return in;
    };
    // The expected values are whether to browse nearby, whether to show the hint, and when to look
    // again. At 102.9 the missing "Desk" must wait until 100 + 3 = 103.0; at 103 nearby starts and
    // no further look is needed.
    const Case cases[] = {
        {"connected and asked", with([](Input& i) { i.connected = true; i.askedNearby = true; i.now = 200; }), {}},
        {"denied", with([](Input& i) { i.localNetworkDenied = true; i.now = 200; }), {}},
        {"remembered missing before 3 s", with([](Input& i) { i.now = 102.9; i.listed = 1; }), {false, false, 103.0}},
        {"remembered missing at 3 s", with([](Input& i) { i.now = 103; i.listed = 1; }), {true, false, std::nullopt}},
        {"remembered present", with([](Input& i) { i.now = 103; i.onNetwork = {"Desk"}; i.listed = 1; }), {false, false, std::nullopt}},
        {"running, nothing listed", with([](Input& i) { i.now = 104; i.nearbyRunning = true; i.remembered = {}; }), {true, true, std::nullopt}},
        {"asked before 3 s", with([](Input& i) { i.now = 100.5; i.askedNearby = true; i.listed = 0; }), {true, false, 103.0}},
    };
    for (const auto& c : cases) EXPECT_EQ(decide(c.input), c.expected) << c.what;
}

TEST(DiscoveryBrowserResults, SettleWindowKeepsVanishedRowsUntilItEnds) {
    const std::vector<std::string> kept{"A", "B"}, fresh{"B", "C"};
    const auto name = [](const std::string& s) { return s; };
    // Fresh rows lead in their own order, and kept rows that vanished follow. B is in both lists
    // and appears once.
    EXPECT_EQ(browserResults(kept, fresh, name, 10.0, 9.0), (std::vector<std::string>{"B", "C", "A"}));
    EXPECT_EQ(browserResults(kept, fresh, name, 10.0, 10.0), fresh);
    EXPECT_EQ(browserResults(kept, fresh, name, std::nullopt, 0.0), fresh);
}

TEST(DiscoveryRows, MergesBrowsersAndKeepsOnlyPurePeerToPeerNearbyResults) {
    // The repeated "Desk" collapses, and "Lab" stays a network row although nearby saw it too.
    // "Mixed" is dropped because en0 is not peer-to-peer, and "Nowhere" because it names no
    // interface.
    const auto out = rows({"Desk", "Desk", "Lab"}, {{"Lab", {"awdl0"}},
                                                   {"Mixed", {"awdl0", "en0"}},
                                                   {"Direct", {"awdl0", "llw0"}},
                                                   {"Nowhere", {}}});
    EXPECT_EQ(out, (std::vector<Row>{{"Desk", false}, {"Lab", false}, {"Direct", true}}));
}

TEST(DiscoverySightings, DeparturesAreRememberedForTenSeconds) {
    NetworkSightings s = sightings({}, {"A", "B"}, 0);
    s = sightings(s, {"A"}, 1);
    EXPECT_EQ(s.leftAt.at("B"), 1);
    EXPECT_EQ(sightings(s, {"A"}, 10.9).leftAt.at("B"), 1);
    EXPECT_FALSE(sightings(s, {"A"}, 11).leftAt.contains("B"));
    // Coming back clears the departure and starts a new since time for B, while A, present
    // throughout, keeps 0.
    const auto back = sightings(s, {"A", "B"}, 10);
    EXPECT_EQ(back.since.at("B"), 10);
    EXPECT_FALSE(back.leftAt.contains("B"));
    EXPECT_EQ(back.since.at("A"), 0);
}

TEST(DiscoveryDirectSince, KeepsFirstSeenOfDirectRowsOnly) {
    // A keeps its earlier time, B goes because it is no longer direct, and C is new and gets the
    // current time, 9.
    const auto out = directSince({{"A", 1}, {"B", 2}}, {{"A", true}, {"B", false}, {"C", true}}, 9);
    EXPECT_EQ(out, (std::map<std::string, double>{{"A", 1}, {"C", 9}}));
}

TEST(DiscoveryPathSightings, FirstWiredAndWifiSkippingPeerToPeerAndWifiDepartureForFiveSeconds) {
    using K = Interface::Kind;
    // llw0 is listed as wired here and must still be skipped, so eth1 is the first wired link. The
    // second "Desk" entry must not replace it with eth9.
    const std::vector<NetworkEntry> seen{{"Desk", {{"awdl0", K::wifi}, {"llw0", K::wiredEthernet}, {"eth1", K::wiredEthernet},
                                                   {"eth2", K::wiredEthernet}, {"wlan0", K::wifi}, {"wlan1", K::wifi}}},
                                         {"Desk", {{"eth9", K::wiredEthernet}}}};
    const auto first = pathSightings({}, seen, 10);
    EXPECT_EQ(first.wired.at("Desk"), "eth1");
    EXPECT_EQ(first.wiredSince.at("Desk"), 10);
    EXPECT_EQ(first.wifi.at("Desk"), "wlan0");
    EXPECT_EQ(pathSightings(first, seen, 20).wiredSince.at("Desk"), 10);

    // The Wi-Fi link left at 30, so it counts as fresh until just before 35, and the next update
    // then forgets it.
    const auto gone = pathSightings(first, {}, 30);
    EXPECT_EQ(gone.wifiLeft.at("Desk"), (PathSightings::WifiLeft{"wlan0", 30}));
    EXPECT_EQ(freshWifi(gone, "Desk", 34.9), "wlan0");
    EXPECT_EQ(freshWifi(gone, "Desk", 35), std::nullopt);
    EXPECT_TRUE(pathSightings(gone, {}, 34.9).wifiLeft.contains("Desk"));
    EXPECT_FALSE(pathSightings(gone, {}, 35).wifiLeft.contains("Desk"));
}

TEST(DiscoveryRemember, DirectWirelessList) {
    std::vector<std::string> sixteen;
    for (int i = 0; i < 16; ++i) sixteen.push_back("M" + std::to_string(i));
    // Sixteen is the limit: "New" goes to the front and M15 drops off the end.
    const auto out = remember(sixteen, "New", true);
    ASSERT_EQ(out.size(), 16u);
    EXPECT_EQ(out.front(), "New");
    EXPECT_EQ(out.back(), "M14");
    // False removes every copy of the name, no value leaves the list alone, and an empty name is
    // ignored even with true.
    EXPECT_EQ(remember({"A", "B", "A"}, "A", false), (std::vector<std::string>{"B"}));
    EXPECT_EQ(remember({"A"}, "A", std::nullopt), (std::vector<std::string>{"A"}));
    EXPECT_EQ(remember({"A"}, "", true), (std::vector<std::string>{"A"}));
}

TEST(DiscoveryHomeRows, KeepingDropsRowsNoLongerListed) {
    HomeRows rows{{{"network:A", 2}, {"network:B", 1}}, {"network:A", "network:C"}};
    // Both parts are filtered: "network:B" leaves the map and "network:C" leaves the set.
    EXPECT_EQ(rows.keeping({"network:A"}), (HomeRows{{{"network:A", 2}}, {"network:A"}}));
}
