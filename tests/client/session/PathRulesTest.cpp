// The pure rules of following the best path: when moves are due, when a Wi-Fi move is given up,
// how path reports change the signals, and what the path plan is fed.

#include <gtest/gtest.h>

#include "session/PathRules.h"

namespace tovi {
namespace {

using namespace PathRules;
using Method = DiscoveryPolicy::Method;

// The due time is the later of two: the listing's start plus 2 s and the last attempt plus 10 s.
// Listed from 100 with an attempt at 95 gives 102 and 105, so 105. An attempt at 20 gives 30,
// which no longer matters. A refusal blocks only the listing with the same start time, so one from
// 100 does not hold back a listing from 130.
TEST(PathRules, ADirectSessionMovesTwoSecondsIntoTheListingAndTenAfterTheLastAttempt) {
    struct Case {
        const char* name;
        std::optional<double> since, refused, lastAttempt;
        double now;
        Due due;
    };
    const std::vector<Case> cases = {
        {"not listed", std::nullopt, std::nullopt, std::nullopt, 500, Never{}},
        {"listed from 100, at 101", 100, std::nullopt, std::nullopt, 101, At{102}},
        {"listed from 100, at 102", 100, std::nullopt, std::nullopt, 102, Now{}},
        {"last attempt at 95", 100, std::nullopt, 95, 102, At{105}},
        {"last attempt long ago", 100, std::nullopt, 20, 102, Now{}},
        {"refused at this listing", 100, 100, std::nullopt, 900, Never{}},
        {"refused at an earlier listing", 130, 100, std::nullopt, 131, At{132}},
    };
    for (const auto& c : cases) EXPECT_EQ(networkMoveDue(c.since, c.refused, c.lastAttempt, c.now), c.due) << c.name;
}

// HomeFailures holds the listing's start and the number of failures. One failure waits 10 s after
// the last move, three wait 40 s, and the wait stops growing at 60 s. The 2 s into the listing
// still apply: listed from 250 with a failure at 200 gives 252 against 210, so 252.
TEST(PathRules, AHomeMoveBacksOffOnlyAfterFailuresForTheSameListing) {
    struct Case {
        const char* name;
        std::optional<double> listing;
        std::optional<HomeFailures> failed;
        std::optional<double> last;
        double now;
        Due due;
    };
    const std::vector<Case> cases = {
        {"not listed", std::nullopt, std::nullopt, std::nullopt, 300, Never{}},
        {"fresh listing", 100, std::nullopt, std::nullopt, 101, At{102}},
        {"a last move without failures waits for nothing", 100, std::nullopt, 101, 102, Now{}},
        {"three failures, last at 200", 100, HomeFailures{100, 3}, 200, 210, At{240}},
        {"one failure, last at 200", 100, HomeFailures{100, 1}, 200, 209, At{210}},
        {"four and more wait 60 s", 100, HomeFailures{100, 7}, 200, 210, At{260}},
        {"failures of an earlier listing", 150, HomeFailures{100, 3}, 200, 210, Now{}},
        {"the listing's 2 s later than the back-off", 250, HomeFailures{250, 1}, 200, 251, At{252}},
    };
    for (const auto& c : cases) EXPECT_EQ(homeMoveDue(c.listing, c.failed, c.last, c.now), c.due) << c.name;
}

TEST(PathRules, AWifiMoveIsGivenUpOnlyWhenTheCableSessionTurnsOutFine) {
    // Builds the same starting point for each case, a wired session whose last pong is 10 s old,
    // and lets the case change only what it is about.
    auto input = [](auto change) {
        DiscoveryPolicy::PathInput in;
        in.now = 100;
        in.route = Method::wired;
        in.lastPong = 90; // the cable session fell silent
        change(in);
        return in;
    };
    struct Case {
        const char* name;
        DiscoveryPolicy::PathInput in;
        bool givesUp;
    };
    // Any one sign that the cable works is enough to give the move up: a wired listing, another
    // route or a pong half a second old. Signs of trouble outweigh them: a hint cancels the fresh
    // pong, and a dead session or a reported path cancels the listing.
    const std::vector<Case> cases = {
        {"the cable is silent and gone", input([](auto&) {}), false},
        {"the cable is listed again", input([](auto& in) { in.wired = "veth0"; }), true},
        {"the route is no longer the cable", input([](auto& in) { in.route = Method::wifi; }), true},
        {"the cable session answered just now", input([](auto& in) { in.lastPong = 99.5; }), true},
        {"an answer, but the path hints trouble", input([](auto& in) { in.lastPong = 99.5, in.pathHinted = true; }), false},
        {"a rescue", input([](auto& in) { in.wired = "veth0", in.dead = true; }), false},
        {"the path is reported bad", input([](auto& in) { in.wired = "veth0", in.pathReported = true; }), false},
    };
    for (const auto& c : cases) EXPECT_EQ(givesUpWifiMove(c.in), c.givesUp) << c.name;
}

// The two flags say whether the path is satisfied and whether the report is about a numeric
// address. A numeric report sets or clears unsatisfied, while one by name only touches the hint.
// The result is true only when the overall verdict changed, so a repeated report asks for nothing.
TEST(PathRules, PathReportsChangeTheSignalsAndAskForTheBestPathOnlyWhenTheVerdictChanges) {
    PathSignals s;
    EXPECT_TRUE(readPath(s, false, true)) << "an unsatisfied numeric path";
    EXPECT_TRUE(s.unsatisfied);
    EXPECT_FALSE(readPath(s, false, true)) << "the same report again";
    EXPECT_TRUE(readPath(s, false, false)) << "a hint without an address";
    EXPECT_TRUE(s.hinted && s.unsatisfied);
    EXPECT_TRUE(readPath(s, true, false)) << "satisfied, by name: the hint goes, the address verdict stays";
    EXPECT_FALSE(s.hinted);
    EXPECT_TRUE(s.unsatisfied);
    EXPECT_TRUE(readPath(s, true, true));
    EXPECT_EQ(s, PathSignals{});

    // Waiting already counts as a reported path. The new flag is still stored, but the verdict was
    // bad before and stays bad, so the result is false.
    PathSignals waiting;
    waiting.waiting = true;
    EXPECT_FALSE(readPath(waiting, false, true)) << "already reported: turning unsatisfied on changes nothing";
    EXPECT_TRUE(waiting.unsatisfied);
}

// Sightings are looked up by the session's host name, so the other Mac's eth9 must not show up in
// the result.
TEST(PathRules, ThePathInputReadsTheSightingsOfTheSessionsMac) {
    PathFacts f;
    f.now = 100;
    f.route = Method::wired;
    f.hostName = "Studio";
    f.paths.wired = {{"Studio", "veth0"}, {"Other", "eth9"}};
    f.paths.wiredSince = {{"Studio", 80}};
    // Wi-Fi was last seen at 97. At 100 that is 3 s ago and it still counts; at 103 it is 6 s ago
    // and it is dropped.
    f.paths.wifiLeft = {{"Studio", {"wlan0", 97}}};
    f.failedUps = HomeFailures{60, 2};
    f.connectionSignals.waiting = true;
    auto in = pathInput(f);
    EXPECT_EQ(in.wired, "veth0");
    EXPECT_EQ(in.wiredSince, 80);
    EXPECT_EQ(in.wifi, "wlan0") << "left less than 5 s ago";
    EXPECT_EQ(in.upFailures, 0) << "failures of an earlier wired listing";
    EXPECT_TRUE(in.pathReported);
    // Failures count only when their listing matches wiredSince: those of listing 60 read as 0
    // against 80, those of listing 80 read as 2.
    f.failedUps = HomeFailures{80, 2};
    f.connectedDirectly = true;
    f.now = 103;
    in = pathInput(f);
    EXPECT_EQ(in.upFailures, 2);
    EXPECT_EQ(in.route, Method::direct) << "whatever the published route says";
    EXPECT_FALSE(in.wifi) << "left 6 s ago";
}

// Each call takes the previous result and the rows listed now. A start time survives as long as
// the row stays listed and is set anew when it returns, which is what lets refusals and failures
// belong to one listing.
TEST(PathRules, SightingsKeepEachListingsFirstSeenTimeAndTheLastWifiRow) {
    FoundMac row;
    row.name = "Studio";
    row.macID = "M1";
    row.endpoint = net::Endpoint{"fe80::2", 7455};
    row.wifi = net::InterfaceInfo{"wlan0", 3, net::InterfaceKind::wifi};
    FoundMac cabled = row;
    cabled.wired = net::InterfaceInfo{"eth1", 4, net::InterfaceKind::wiredEthernet};
    FoundMac away = row;
    away.route = FoundMac::Route::remote;
    away.name = "Elsewhere";

    auto s = sight({}, {row, away}, 100);
    EXPECT_EQ(s.sightings.since, (std::map<std::string, double>{{"Studio", 100}})) << "network rows only";
    // Saved Macs are tracked by their ID, not by the name shown.
    EXPECT_EQ(s.savedSightings.since.at("M1"), 100);
    EXPECT_EQ(s.lastWifiRow.at("Studio"), row);
    s = sight(s, {cabled}, 110);
    // The cable appearing at 110 starts its own wired time, while the row's listing keeps its
    // start at 100.
    EXPECT_EQ(s.sightings.since.at("Studio"), 100);
    EXPECT_EQ(s.paths.wired.at("Studio"), "eth1");
    EXPECT_EQ(s.paths.wiredSince.at("Studio"), 110);
    s = sight(s, {}, 120);
    EXPECT_FALSE(s.sightings.since.contains("Studio"));
    EXPECT_EQ(s.lastWifiRow.at("Studio"), cabled) << "kept after the row left";
    s = sight(s, {row}, 130);
    EXPECT_EQ(s.sightings.since.at("Studio"), 130) << "a new listing";
    EXPECT_EQ(s.savedSightings.since.at("M1"), 130);
}

} // namespace
} // namespace tovi
