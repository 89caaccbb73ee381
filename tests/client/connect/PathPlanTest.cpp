/*
 * Checks the decisions about which path a home session uses, which rows to try, and the sentences
 * shown for them. The functions under test take all their input as arguments, including the time
 * as a plain number, so no clock, network or fixture is needed. The path table starts from one of
 * two base states, changes a copy for each row and compares the resulting plan. The remaining
 * tests cover the retry wait, the choice of a row to move home to, the rows a link may belong to,
 * and the wording.
 */
#include <gtest/gtest.h>

#include "connect/DiscoveryPolicy.h"

using namespace tovi;
using namespace tovi::DiscoveryPolicy;

namespace {
// A plan holds one of three alternatives: stay, move to another interface, or dial again. The
// until value is a point on the same scale as now, not a duration; it is absent when no passing of
// time would end the hold.
PathPlan hold(HoldReason reason, std::optional<double> until = std::nullopt) { return {PathPlan::Hold{reason, until}}; }
PathPlan move(Method method, std::string interface) { return {PathPlan::Move{method, std::move(interface)}}; }
PathPlan redial(Method method, std::string interface) { return {PathPlan::Redial{method, std::move(interface)}}; }

// On Wi-Fi with a cable seen since 100. Tests vary now around 102, where the cable has been there
// for 2 seconds.
PathInput onWifiWithCable(double now) {
    PathInput in;
    in.now = now;
    in.route = Method::wifi;
    in.wired = "eth1";
    in.wiredSince = 100;
    in.wifi = "wlan0";
    return in;
}
// The session runs over the cable, but wired is left unset, so as it stands the cable is no longer
// seen. Rows that need it present set it themselves.
PathInput onCable(double now) {
    PathInput in;
    in.now = now;
    in.route = Method::wired;
    in.wifi = "wlan0";
    return in;
}
} // namespace

// Going up to the cable waits 2 seconds from when it was seen, 100 + 2 = 102, or from the last
// move down, 102 + 2 = 104. A try at 101 adds a wait of 5 with no failures, giving 106, or of 10
// after one failure, giving 111. A refusal stamped 100, the time this cable was first seen, holds
// even at 1e6.
TEST(PathPlan, Table) {
    struct Case {
        const char* what;
        PathInput input;
        PathPlan expected;
    };
    // The input is taken by value, so an edit for one row can't leak into the next.
    const auto change = [](PathInput in, auto edit) { edit(in); return in; };
    // Leaving the cable is held while the last pong is under 1 second old: a pong at 10 holds at
    // 10.4 and lets go at 11. A hint skips that wait. A recent move down at 8 holds until 13, 5
    // seconds later. A dead session redials the cable while the path is quiet, but goes to Wi-Fi
    // once trouble was reported.
    const Case cases[] = {
        {"away", change(onCable(0), [](PathInput& i) { i.remote = true; }), hold(HoldReason::awaySession)},
        {"direct", change(onCable(0), [](PathInput& i) { i.route = Method::direct; }), hold(HoldReason::directLink)},
        {"no route", change(onCable(0), [](PathInput& i) { i.route.reset(); }), hold(HoldReason::noRoute)},
        {"dead on wifi", change(onWifiWithCable(0), [](PathInput& i) { i.dead = true; }), hold(HoldReason::wifiNoCable)},
        {"cable settling", onWifiWithCable(101.9), hold(HoldReason::cableSettling, 102)},
        {"cable due", onWifiWithCable(102), move(Method::wired, "eth1")},
        {"cable backoff", change(onWifiWithCable(102), [](PathInput& i) { i.lastUp = 101; i.upFailures = 1; }),
         hold(HoldReason::cableBackoff, 111)},
        {"cable retry wait", change(onWifiWithCable(102), [](PathInput& i) { i.lastUp = 101; }),
         hold(HoldReason::cableRetryWait, 106)},
        {"cable refused", change(onWifiWithCable(1e6), [](PathInput& i) { i.refusedCable = 100; }),
         hold(HoldReason::cableRefused)},
        {"settle after a move down", change(onWifiWithCable(103), [](PathInput& i) { i.lastDown = 102; }),
         hold(HoldReason::cableSettling, 104)},
        {"wifi, no cable, quiet", change(onWifiWithCable(0), [](PathInput& i) { i.wired.reset(); }), hold(HoldReason::wifiStays)},
        {"wifi, no cable, trouble", change(onWifiWithCable(0), [](PathInput& i) { i.wired.reset(); i.pathReported = true; }),
         hold(HoldReason::wifiNoCable)},
        {"cable still seen", change(onCable(5), [](PathInput& i) { i.wired = "eth1"; }), hold(HoldReason::cableStays)},
        {"cable gone, pong recent", change(onCable(10.4), [](PathInput& i) { i.lastPong = 10; }),
         hold(HoldReason::cablePongRecent, 11)},
        {"cable gone, pong old", change(onCable(11), [](PathInput& i) { i.lastPong = 10; }), move(Method::wifi, "wlan0")},
        {"cable gone, no wifi", change(onCable(11), [](PathInput& i) { i.lastPong = 10; i.wifi.reset(); }),
         hold(HoldReason::noWifi)},
        {"cable trouble, wifi settling", change(onCable(11), [](PathInput& i) { i.pathReported = true; i.wired = "eth1"; i.lastDown = 8; }),
         hold(HoldReason::wifiSettling, 13)},
        {"hinted", change(onCable(11), [](PathInput& i) { i.pathHinted = true; i.lastPong = 11; }), move(Method::wifi, "wlan0")},
        {"dead on cable, quiet", change(onCable(0), [](PathInput& i) { i.dead = true; i.wired = "eth1"; }),
         redial(Method::wired, "eth1")},
        {"dead on cable, trouble", change(onCable(0), [](PathInput& i) { i.dead = true; i.wired = "eth1"; i.pathReported = true; }),
         redial(Method::wifi, "wlan0")},
    };
    for (const auto& c : cases) EXPECT_EQ(pathPlan(c.input), c.expected) << c.what;
}

TEST(PathPlan, UpWait) {
    // The wait is 5 seconds doubled for each failure and capped at 60: three failures give 40,
    // four would give 80 and are cut to 60. Negative counts are treated as 0.
    const std::pair<int, double> table[] = {{-3, 5}, {0, 5}, {1, 10}, {2, 20}, {3, 40}, {4, 60}, {9, 60}};
    for (const auto& [failures, wait] : table) EXPECT_EQ(upWait(failures), wait) << failures;
}

TEST(MoveHomeRow, FewestTriesFirstRowWinsTiesAndGates) {
    const std::vector<DoorRow> rows{{"network:plain", HomeDoor::plain},
                                    {"network:A", HomeDoor::pairingRequired},
                                    {"network:B", HomeDoor::open},
                                    {"network:C", HomeDoor::open}};
    const Bytes pin(32, 7);
    // A and B tie at two tries. C has no tries on record yet is passed over, because it is listed
    // in the second member; the plain row is passed over too.
    HomeRows known{{{"network:A", 2}, {"network:B", 2}}, {"network:C"}};
    // On a tie the earlier row wins, so A is chosen, and it is to be trusted by the saved pin.
    EXPECT_EQ(moveHomeRow(rows, known, false, false, pin), (HomeMove{"network:A", HomeTrust::saved(pin)}));
    known.tries["network:A"] = 3;
    EXPECT_EQ(moveHomeRow(rows, known, false, false, pin)->id, "network:B");
    // Either flag alone, or a missing pin, is enough to call off the move, even though B would
    // still qualify.
    EXPECT_EQ(moveHomeRow(rows, known, false, true, pin), std::nullopt);
    EXPECT_EQ(moveHomeRow(rows, known, true, false, pin), std::nullopt);
    EXPECT_EQ(moveHomeRow(rows, known, false, false, std::nullopt), std::nullopt);
}

TEST(LinkRows, SkipsPlainRowsAndTheRowOfARunningAsk) {
    const std::vector<DoorRow> rows{{"a", HomeDoor::open}, {"b", HomeDoor::plain}, {"c", HomeDoor::pairingRequired}};
    const Bytes link(32, 1), other(32, 2);
    // A known key equal to the link's gives no list at all, which differs from an empty one. A
    // different key rules out row a, while an unknown key leaves a in, since nothing speaks
    // against it. The plain row b is dropped in both lists.
    EXPECT_EQ(linkRows(link, link, "a", rows), std::nullopt);
    EXPECT_EQ(linkRows(link, other, std::string("a"), rows), (std::vector<std::string>{"c"}));
    EXPECT_EQ(linkRows(link, std::nullopt, std::string("a"), rows), (std::vector<std::string>{"a", "c"}));
    EXPECT_TRUE(macInfoNamesSession(link, link));
    // An absent key counts as no match.
    EXPECT_FALSE(macInfoNamesSession(link, std::nullopt));
}

TEST(HomeWording, Texts) {
    EXPECT_EQ(HomeCopy::pairing("Desk", true), "Pairing with Desk over the cable…");
    EXPECT_EQ(HomeCopy::pairing("Desk", false), "Pairing with Desk…");
    EXPECT_EQ(HomeCopy::pairThisDeviceAtHome("Desk", "computer"),
              "Desk lets devices connect without pairing. Pair this computer once to keep connecting if that changes, "
              "and to reach Desk away from home while Remote Access is on. Desk shows a code; scan it with this computer.");
    using K = AskAnswer::Kind;
    // No answer at all has its own sentence, separate from every kind of answer the Mac can give
    // below.
    EXPECT_EQ(overlayLine(std::nullopt, "Desk", "computer"), "Desk didn’t answer. Try again.");
    EXPECT_EQ(overlayLine(AskAnswer{K::shown}, "Desk", "computer"), "Desk is showing a code now.");
    // The device noun is inserted as passed, without changing its case.
    EXPECT_EQ(overlayLine(AskAnswer{K::locked}, "Desk", "computer"), "Unlock Desk, then choose Pair This computer… again.");
    const std::string byHand =
        "Desk didn’t show a code by itself. On the Mac, choose Pair iPhone or iPad… in the Velnor Tovi menu.";
    // These four kinds share one sentence, because in each the user has to open pairing on the Mac
    // by hand.
    for (const auto kind : {K::busy, K::openOnMac, K::otherReason, K::accepted}) {
        EXPECT_EQ(overlayLine(AskAnswer{kind, 1}, "Desk", "computer"), byHand);
    }
}
