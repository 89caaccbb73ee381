// What a window shows for each state of its session, the order of its start steps and how often
// they run, and where a saved Mac is dialled from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ContentChoice.h"
#include "SavedMacDial.h"
#include "WindowStart.h"

namespace tovi {
namespace {

// The rows fix an order of precedence. A channel with files-only wins over the rest, even with
// connected and viewOnly set. Otherwise an unconnected session shows connect, and a connected one
// shows viewOnly or stream depending on its last flag.
TEST(WindowRulesTest, ContentChoiceTruthTable) {
    using W = WindowContent;
    // The flags stand in the order in which choose() takes them. For example {true, false, true,
    // true} has a channel but is not files-only, is connected and view-only, and so gives
    // viewOnly.
    const struct {
        bool channel, filesOnly, connected, viewOnly;
        W shows;
    } cases[] = {
        {false, false, false, false, W::connect},  {false, false, false, true, W::connect},
        {false, false, true, false, W::stream},    {false, false, true, true, W::viewOnly},
        {true, false, false, false, W::connect},   {true, false, true, false, W::stream},
        {true, false, true, true, W::viewOnly},    {true, true, false, false, W::filesOnly},
        {true, true, true, false, W::filesOnly},   {true, true, true, true, W::filesOnly},
        {false, true, true, false, W::stream}, // a files-only flag without a channel means nothing
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ContentChoice::choose({c.channel, c.filesOnly, c.connected, c.viewOnly}), c.shows)
            << c.channel << c.filesOnly << c.connected << c.viewOnly;
    }
    EXPECT_EQ(ContentChoice::name(W::viewOnly), "viewOnly");
    EXPECT_EQ(ContentChoice::name(W::connect), "connect");
}

// Writes down each step in place of doing it. The browsing flag is real state, though: it is what
// lets WindowStart tell a first appearance from a later one, so it has to survive between calls.
struct RecordedSteps final : WindowStartSteps {
    std::vector<std::string> steps;
    bool browsingFlag = false;
    bool browsing() const override { return browsingFlag; }
    void setBrowsing() override {
        browsingFlag = true;
        steps.push_back("browsing");
    }
    void markSearchStart() override { steps.push_back("searchingSince"); }
    void startPathMonitor() override { steps.push_back("startPathMonitor"); }
    void makeNetworkBrowser() override { steps.push_back("makeBrowser(network)"); }
    void recomputeMacs() override { steps.push_back("recomputeMacs"); }
    void updateDiscovery() override { steps.push_back("updateDiscovery"); }
    void reconnectIfListed() override { steps.push_back("reconnectIfListed"); }
    void moveToNetworkIfListed() override { steps.push_back("moveToNetworkIfListed"); }
    void followBestPath() override { steps.push_back("followBestPath"); }
    void moveHomeIfListed() override { steps.push_back("moveHomeIfListed"); }
    void startRemote() override { steps.push_back("startRemote"); }
};

TEST(WindowRulesTest, StartStepsRunOncePerClientInOrderAndTheLaunchCheckOnEveryAppearance) {
    RecordedSteps steps;
    WindowStart::appear(steps);
    // The flag is set before the other ten steps, the browser is made before the Macs are
    // computed, and the reconnecting and moving steps follow the discovery update. startRemote
    // comes last.
    EXPECT_EQ(steps.steps, (std::vector<std::string>{"browsing", "searchingSince", "startPathMonitor",
                                                     "makeBrowser(network)", "recomputeMacs", "updateDiscovery",
                                                     "reconnectIfListed", "moveToNetworkIfListed", "followBestPath",
                                                     "moveHomeIfListed", "startRemote"}));
    // Clears the record but not browsingFlag, so the next two calls are later appearances of the
    // same client. Each adds a single startRemote and none of the start steps.
    steps.steps.clear();
    WindowStart::appear(steps);
    WindowStart::appear(steps);
    EXPECT_EQ(steps.steps, (std::vector<std::string>{"startRemote", "startRemote"}));
}

TEST(WindowRulesTest, SavedMacPlacesLastWorkedFirstThenTypedThenAnnouncedWithoutRepeats) {
    SavedMac mac;
    mac.remotePort = 7455;
    mac.lastWorked = "100.64.0.7|7456";
    mac.typedAddresses = std::vector<MacAddress>{{"100.64.0.7", 7456, "vpn", ""}, {"mac.example.ts.net", std::nullopt, "vpn", ""}};
    mac.addresses = {{"198.51.100.1", std::nullopt, "internet", ""}, {"fd7a:115c:a1e0::1", 7000, "vpn", ""}, {"", 1, "lan", ""}};
    EXPECT_EQ(SavedMacDial::places(mac), (std::vector<DialEndpoint>{{"100.64.0.7", 7456},
                                                                    {"mac.example.ts.net", 7455},
                                                                    {"198.51.100.1", 7455},
                                                                    {"fd7a:115c:a1e0::1", 7000}}));

    // lastWorked is "host|port", and a bad port makes the entry yield no place instead of falling
    // back to a default: empty, above 65535, with a trailing letter, or missing with its bar. The
    // colons of "::1|4000" do no harm, since the bar is the separator.
    const struct {
        const char* lastWorked;
        std::vector<DialEndpoint> places;
    } broken[] = {
        {"127.0.0.1|", {}}, {"127.0.0.1|70000", {}}, {"127.0.0.1|12x", {}}, {"127.0.0.1", {}}, {"::1|4000", {{"::1", 4000}}},
    };
    for (const auto& c : broken) {
        SavedMac only;
        only.lastWorked = c.lastWorked;
        EXPECT_EQ(SavedMacDial::places(only), c.places) << c.lastWorked;
    }
}

TEST(WindowRulesTest, AMacIsOnThisComputerWhenItsFirstPlaceIsLoopback) {
    const struct {
        std::optional<std::string> lastWorked;
        std::vector<MacAddress> typed;
        bool here;
    } cases[] = {
        {"127.0.0.1|7456", {}, true},
        {"::1|7456", {{"100.64.0.7", 7456, "vpn", ""}}, true},
        {std::nullopt, {{"localhost", std::nullopt, "lan", ""}}, true},
        {"100.64.0.7|7456", {{"127.0.0.1", 7456, "lan", ""}}, false}, // the place that last worked comes first
        {std::nullopt, {{"10.0.0.127", std::nullopt, "lan", ""}}, false},
        {std::nullopt, {}, false},
    };
    for (const auto& c : cases) {
        SavedMac mac;
        mac.lastWorked = c.lastWorked;
        mac.typedAddresses = c.typed;
        EXPECT_EQ(SavedMacDial::onThisComputer(mac), c.here) << c.lastWorked.value_or("-");
    }
}

// An away row's Mac is on this computer, on one of this device's own networks, or away.
TEST(WindowRulesTest, AnAwayRowsMacStandsHereOnTheNetworkOrAway) {
    using P = SavedMacDial::Place;
    const std::vector<RemoteDialPolicy::IPv4Network> own{{{192, 168, 1, 0}, 24}, {{10, 0, 0, 0}, 8}};
    const struct {
        std::vector<MacAddress> typed;
        P place;
    } cases[] = {
        {{{"127.0.0.1", 7455, "lan", ""}}, P::thisComputer},
        {{{"192.168.1.40", 7455, "lan", ""}}, P::sameNetwork},
        {{{"100.64.0.7", 7455, "vpn", ""}, {"10.2.3.4", 7455, "lan", ""}}, P::sameNetwork}, // any of its places
        {{{"192.168.2.40", 7455, "lan", ""}}, P::away},
        {{{"100.64.0.7", 7455, "vpn", ""}}, P::away},
        {{{"studio.tail.ts.net", 7455, "vpn", ""}}, P::away},
        {{}, P::away},
    };
    // A host name such as studio.tail.ts.net has no IPv4 address to compare with the networks, so
    // it counts as away, as does a Mac without any address.
    for (const auto& c : cases) {
        SavedMac mac;
        mac.remotePort = 7455;
        mac.typedAddresses = c.typed;
        EXPECT_EQ(SavedMacDial::place(mac, own), c.place) << (c.typed.empty() ? "-" : c.typed.front().host);
    }
    SavedMac lan;
    lan.typedAddresses = std::vector<MacAddress>{{"192.168.1.40", 7455, "lan", ""}};
    EXPECT_EQ(SavedMacDial::place(lan, {}), P::away) << "no network of this device: away";
}

} // namespace
} // namespace tovi
