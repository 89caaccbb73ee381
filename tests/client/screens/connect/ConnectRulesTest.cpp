// The connect screen's and pairing cards' rules: code grouping, the card arrangement of a size and
// fold, where a problem shows, the device list's heading, welcome card, empty line and route line,
// the link confirmation's title and the status line's idle texts.
#include <gtest/gtest.h>

#include "screens/connect/ConnectLayout.h"
#include "screens/connect/ConnectRules.h"
#include "screens/connect/DeviceMenu.h"
#include "screens/pairing/PairingField.h"
#include "screens/pairing/ProblemPlace.h"

namespace tovi {
namespace {

// These tests feed tables of inputs to the connect screen's rules and compare the answers with the
// expected texts, places and menu entries. A row holds its inputs beside the expected result, and
// a loop runs the table, streaming the input into the failure message so a broken row can be
// picked out. EXPECT lets the loop go on past a failing row. The tests share no state, because
// each one builds its own ConnectRules, layout or records, so they can run in any order or alone.
TEST(ConnectRulesTest, CodesAreTwelveAsciiDigitsInGroupsOfFour) {
    // The limit counts digits, not characters: sixteen digits lose the last four, whether blanks
    // or dashes stand between them. A last group that is not full stays short with no blank after
    // it, so 12345 gives "1234 5".
    const struct {
        std::string typed, grouped;
    } cases[] = {
        {"1234-5678-9012", "1234 5678 9012"},
        {"12345", "1234 5"},
        {"1234 5678 9012 3456", "1234 5678 9012"},
        {"1234-5678 9012-3456", "1234 5678 9012"},
        {"code", ""},
        {"", ""},
        {"12\u0663\uFF14\n34ab", "1234"}, // Arabic-Indic and full-width digits are dropped
        {"1234 5678 9012", "1234 5678 9012"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PairingField::grouped(c.typed), c.grouped) << c.typed;
        // The second pass gets text that already holds the inserted blanks, so these must be
        // dropped and put back at the same places: "1234 5" is read as 12345 and comes out as
        // "1234 5" again.
        EXPECT_EQ(PairingField::grouped(PairingField::grouped(c.typed)), c.grouped) << "grouping twice changes nothing";
    }
}

TEST(ConnectRulesTest, LayoutOfASizeAndFold) {
    using R = ConnectLayout::Rect;
    // With no fold the room is half the height, so 1000 gives 500. The rows sit on the edges of
    // that rule: a width of 600 still has it and 599 does not, a height of 1099 has it and 1100
    // does not. With a fold lying across the window the room is the fold's top edge instead, and
    // the 800x1000 window then counts as low at 400. An upright fold, or one without a rectangle,
    // gives no room.
    const struct {
        double w, h;
        ConnectLayout::Fold fold;
        std::optional<double> topRoom;
        bool lowHeight, narrowPortrait;
    } cases[] = {
        {700, 1000, {}, 500, false, false},
        {600, 1099, {}, 549.5, false, false},
        {599, 1099, {}, std::nullopt, false, true},
        {700, 1100, {}, std::nullopt, false, false},
        {1024, 500, {}, std::nullopt, true, false},
        {1024, 500, {true, R{0, 600, 1024, 20}}, 600, true, false},
        {800, 1000, {true, R{0, 400, 800, 20}}, 400, true, false},
        {800, 1000, {true, R{400, 0, 20, 1000}}, std::nullopt, false, false},
        {800, 1000, {true, std::nullopt}, std::nullopt, false, false},
        {800, 1000, {true, R{0, -40, 800, 20}}, 0, true, false}, // a fold above the top leaves no room, never less
    };
    for (const auto& c : cases) {
        const ConnectLayout layout{c.w, c.h, c.fold};
        EXPECT_EQ(layout.topRoom(), c.topRoom) << c.w << "x" << c.h;
        // The top half depends on the room being present, not on its size: the fold at -40 gives a
        // room of 0, and that still counts as having a top half.
        EXPECT_EQ(layout.topHalf(), c.topRoom.has_value()) << c.w << "x" << c.h;
        EXPECT_EQ(layout.lowHeight(), c.lowHeight) << c.w << "x" << c.h;
        EXPECT_EQ(layout.narrowPortrait(), c.narrowPortrait) << c.w << "x" << c.h;
    }
}

TEST(ConnectRulesTest, ProblemsShowBesideTheirFieldOrInTheProgressLineNeverNowhere) {
    using K = PairingProblem::Kind;
    using P = ProblemPlace::Place;
    // A field gets the problem only when it was typed into. The address field also needs home to
    // be false, so the same address problem moves to the progress line when home is true, while
    // homeExpired stays at the code field. Kinds such as notALink and macSaid go to the progress
    // line even when something was typed.
    const struct {
        K kind;
        bool typed, home;
        P place;
    } cases[] = {
        {K::address, true, false, P::addressField},   {K::nothingAnswered, true, false, P::addressField},
        {K::zone, false, false, P::progressLine},     {K::address, true, true, P::progressLine},
        {K::localNetwork, true, true, P::progressLine}, {K::codeTypo, true, false, P::codeField},
        {K::homeExpired, true, true, P::codeField},   {K::wrongCode, false, false, P::progressLine},
        {K::notALink, true, false, P::progressLine},  {K::macSaid, true, true, P::progressLine},
        {K::proofFailed, false, false, P::progressLine},
    };
    for (const auto& c : cases) {
        // The kind is first reduced to its group and only the group decides the place, so a new
        // kind needs a group before it can be placed.
        EXPECT_EQ(ProblemPlace::place(ProblemPlace::group(c.kind), c.typed, c.home), c.place)
            << static_cast<int>(c.kind) << " typed " << c.typed << " home " << c.home;
    }
    // The same decision reached through text: groups go in by name and the place comes back as a
    // short word.
    ConnectRules rules;
    EXPECT_EQ(rules.problemPlace("address", true, true), "progress");
    EXPECT_EQ(rules.problemPlace("code", true, false), "code");
}

TEST(ConnectRulesTest, DeviceListTexts) {
    ConnectRules rules;
    // The three answers depend on different inputs. The heading looks only at whether there are
    // Macs, the welcome card also needs the "all" filter, and the empty line needs no visible rows
    // under another filter. In the first row the list is empty but the line stays blank, as the
    // welcome card is shown there.
    const struct {
        bool macsEmpty, visibleEmpty;
        QString filter, heading;
        bool welcome;
        QString emptyLine;
    } cases[] = {
        {true, true, "all", "接上第一台 Mac", true, ""},
        {true, true, "recent", "接上第一台 Mac", false, "還沒有連線紀錄"},
        {false, true, "group", "選一台，開始工作", false, "這個群組還沒有裝置"},
        {false, false, "all", "選一台，開始工作", false, ""},
        {false, false, "group", "選一台，開始工作", false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rules.listHeading(c.macsEmpty), c.heading);
        EXPECT_EQ(rules.showsWelcome(c.macsEmpty, c.filter), c.welcome) << c.filter.toStdString();
        EXPECT_EQ(rules.emptyLine(c.visibleEmpty, c.filter), c.emptyLine) << c.filter.toStdString();
    }
    // The second argument can be left out, and for "remote" that reads the same as "away". The
    // network and direct routes share one text.
    EXPECT_EQ(rules.routeLine("network"), "同一個網路 · 點一下連線");
    EXPECT_EQ(rules.routeLine("direct"), "同一個網路 · 點一下連線");
    EXPECT_EQ(rules.routeLine("remote"), "外出連線");
    EXPECT_EQ(rules.routeLine("remote", "away"), "外出連線");
    // A saved Mac dialled at its own place on this computer, or on this device's network, is not away.
    EXPECT_EQ(rules.routeLine("remote", "thisComputer"), "這台電腦 · 點一下連線");
    EXPECT_EQ(rules.routeLine("remote", "sameNetwork"), "同一個網路 · 點一下連線");
}

TEST(ConnectRulesTest, LinkTitleStatusLineAndWidth) {
    ConnectRules rules;
    EXPECT_EQ(rules.linkTitle("Studio", "192.0.2.4:7455"), "要與 192.0.2.4:7455 的 Studio 配對嗎？");
    // An empty address is replaced by fixed words, so the question never has a gap where the
    // address belongs.
    EXPECT_EQ(rules.linkTitle("Studio", ""), "要與 its address 的 Studio 配對嗎？");
    // Idle texts are matched whole and with their letter case, so the same sentence with a small
    // first letter counts as news and is shown.
    EXPECT_FALSE(rules.statusShown(""));
    EXPECT_FALSE(rules.statusShown("Looking for Macs on this network"));
    EXPECT_FALSE(rules.statusShown("Looking for Macs on this network and nearby"));
    EXPECT_TRUE(rules.statusShown("looking for Macs on this network"));
    EXPECT_TRUE(rules.statusShown("正在連線"));
    // The wide arrangement starts above 820, not at it, and a true second argument turns it off
    // even at 1200.
    EXPECT_FALSE(rules.wide(820, false));
    EXPECT_TRUE(rules.wide(821, false));
    EXPECT_FALSE(rules.wide(1200, true));
    // The margin steps from 22 to 30 exactly at a width of 400.
    EXPECT_EQ(rules.sideMargin(399), 22);
    EXPECT_EQ(rules.sideMargin(400), 30);
}

} // namespace
} // namespace tovi

namespace tovi {
namespace {

TEST(ConnectRulesTest, DeviceMenuEntriesByRouteAndRecord) {
    auto row = [](FoundMac::Route route, std::optional<std::string> macID) {
        FoundMac mac;
        mac.name = "Studio";
        mac.route = route;
        mac.macID = std::move(macID);
        return mac;
    };
    SavedMac saved;
    saved.macID = "AAAAAAAAAAAAAAAA";
    saved.name = "Studio";
    const ToviMacGroup desk{Uuid::random(), "Desk"}, home{Uuid::random(), "Home"};
    // The record belongs to the second group, so the mark tells whether the right group is checked
    // and not merely the first one listed.
    saved.groupID = home.id;
    // Flattens a menu to its action names, with a star after a checked entry, so that order,
    // presence and check mark are compared in one go.
    auto actions = [](const std::vector<DeviceMenu::Entry>& entries) {
        std::vector<std::string> out;
        for (const auto& e : entries) out.push_back(e.action + (e.checked ? "*" : ""));
        return out;
    };
    using V = std::vector<std::string>;
    const std::vector<ToviMacGroup> groups{desk, home};
    // A row without a macID gets no menu at all, even though a saved record is passed along with
    // it.
    EXPECT_TRUE(DeviceMenu::entries(row(FoundMac::Route::network, std::nullopt), saved, groups, "Studio").empty());
    // The route decides the first entry: remote offers "connect", network offers "connectRemotely"
    // and direct offers neither. One "group" entry is there even when the group list is empty, and
    // the listed groups follow it in their own order, so Home comes last with the star.
    EXPECT_EQ(actions(DeviceMenu::entries(row(FoundMac::Route::remote, saved.macID), saved, groups, "Studio")),
              (V{"connect", "shortcut", "rename", "group", "group", "group*", "newGroup", "files", "forget"}));
    EXPECT_EQ(actions(DeviceMenu::entries(row(FoundMac::Route::network, saved.macID), saved, {}, "Studio")),
              (V{"connectRemotely", "shortcut", "rename", "group", "newGroup", "files", "forget"}));
    EXPECT_EQ(actions(DeviceMenu::entries(row(FoundMac::Route::direct, saved.macID), saved, {}, "Studio")),
              (V{"shortcut", "rename", "group", "newGroup", "files", "forget"}));
    // Changed on a copy, so the cases after it still start from a record that is not revoked.
    // Revoking takes away only the shortcut; connecting stays on offer.
    auto revoked = saved;
    revoked.revoked = true;
    EXPECT_EQ(actions(DeviceMenu::entries(row(FoundMac::Route::remote, saved.macID), revoked, {}, "Studio")),
              (V{"connect", "rename", "group", "newGroup", "files", "forget"}));
    // Hardware addresses known: the wake entry comes before forgetting; an empty list offers none.
    auto wakeable = saved;
    wakeable.macAddresses = std::vector<std::string>{"aa:bb:cc:dd:ee:ff"};
    const auto withWake = DeviceMenu::entries(row(FoundMac::Route::remote, saved.macID), wakeable, {}, "Studio");
    EXPECT_EQ(actions(withWake), (V{"connect", "shortcut", "rename", "group", "newGroup", "files", "wake", "forget"}));
    EXPECT_EQ(withWake[6].title, "喚醒 Mac (WoL)");
    // The optional now holds a list with nothing in it, so having a value is not enough for the
    // wake entry: at least one address is needed.
    wakeable.macAddresses = std::vector<std::string>{};
    EXPECT_EQ(actions(DeviceMenu::entries(row(FoundMac::Route::direct, saved.macID), wakeable, {}, "Studio")),
              (V{"shortcut", "rename", "group", "newGroup", "files", "forget"}));
    // A Mac that is not saved has nothing to dial by: only the forget entry, titled with the row's name.
    const auto unsaved = DeviceMenu::entries(row(FoundMac::Route::network, "BBBBBBBBBBBBBBBB"), std::nullopt, groups, "Studio");
    // ASSERT stops the test here on a mismatch, because the next check reads the first entry and
    // needs it to exist.
    ASSERT_EQ(actions(unsaved), V{"forget"});
    EXPECT_EQ(unsaved[0].title, "忘記 Studio");
}

} // namespace
} // namespace tovi
