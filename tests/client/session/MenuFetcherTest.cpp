// Submenu fetches: joins of identical open requests, the answers, expiry on virtual time and the
// reset at the session's end. Every caller hears exactly once.

#include <gtest/gtest.h>

#include "session/MenuFetcher.h"
#include "support/PortFixture.h"
#include "tovi/session/FetchMenu.h"
#include "tovi/session/PressMenuItem.h"

namespace tovi {
namespace {

using testing::PortFixture;
using Content = MacMenuState::Content;

MacMenuItem item(std::string id, std::string title) {
    MacMenuItem item;
    item.id = std::move(id);
    item.title = std::move(title);
    return item;
}

MacMenu bar(std::int64_t version) {
    MacMenu menu;
    menu.version = version;
    menu.app = "Finder";
    menu.menus = std::vector<MacMenuItem>{item("1", "File")};
    return menu;
}

// Members are built in the order they are declared, so `fixture` has to stand before `fetcher`,
// whose initializer calls `fixture.port()`.
struct MenuFixture : ::testing::Test {
    PortFixture fixture;
    std::shared_ptr<MenuFetcher> fetcher = std::make_shared<MenuFetcher>(fixture.port());
    std::vector<std::pair<int, Content>> heard;
    // Each completion notes its caller's number with the content, so a test can check who heard,
    // in what order and how often.
    MenuFetcher::Completion caller(int who) {
        return [this, who](const Content& content) { heard.emplace_back(who, content); };
    }
    // Reads the requests back from the messages the fixture recorded, in sending order, so a test
    // can tell a joined fetch from a second request.
    std::vector<FetchMenu> sent() const {
        std::vector<FetchMenu> out;
        for (const auto& message : fixture.sentOf(StreamMessageKind::fetchMenu)) out.push_back(*message.as<FetchMenu>());
        return out;
    }
};

// Three fetches are answered inside the call: before any menu bar has come, for version 2 while
// version 3 is shown, and while the menu bar is stale. None of them sends a request or needs the
// clock to move.
TEST_F(MenuFixture, ImmediateAnswersWithoutARequest) {
    fetcher->fetchMenu("1", 3, "File", caller(1));
    fetcher->receiveMenus(bar(3));
    fetcher->fetchMenu("1", 2, "File", caller(2));
    auto stale = bar(3);
    stale.stale = true;
    fetcher->receiveMenus(stale);
    fetcher->fetchMenu("1", 3, "File", caller(3));
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0].second.message, "Not connected.");
    EXPECT_EQ(heard[1].second.message, "The menus changed. Open the menu again.");
    EXPECT_EQ(heard[2].second.sections, (std::vector<MacMenuState::Section>{{MacMenuState::Row::note("Finder isn’t responding.")}}));
    EXPECT_TRUE(sent().empty());
}

TEST_F(MenuFixture, WithoutARoundTripAFetchExpiresAfterFourSecondsAndAFiftieth) {
    fetcher->receiveMenus(bar(3));
    fetcher->fetchMenu("1", 3, "File", caller(1));
    // The timer runs slightly past the four-second limit: nothing has ended at 4.04 seconds, and
    // the fetch has ended by 4.06.
    fixture.main->advance(Seconds(4.04));
    EXPECT_TRUE(heard.empty());
    fixture.main->advance(Seconds(0.02));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].second.message, "Studio didn’t answer. Open the menu again.");
    // The name is changed after the fetcher was built and still shows in the next message, so the
    // fetcher must not keep an early copy of it.
    fixture.macName.clear();
    fetcher->fetchMenu("1", 3, "File", caller(2));
    fixture.main->advance(Seconds(4.1));
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1].second.message, "The Mac didn’t answer. Open the menu again.");
}

TEST_F(MenuFixture, PressesShareTheTokenCounterAndRefusalsAreAnnounced) {
    std::vector<std::string> spoken;
    // Only refusals reach this callback. A press that is sent stays silent until its verdict
    // arrives.
    fetcher->announce = [&](const std::string& text) { spoken.push_back(text); };
    fetcher->receiveMenus(bar(3));
    fetcher->fetchMenu("1", 3, "File", caller(1)); // token 1
    const MacMenuState::Row copy{.kind = MacMenuState::Row::Kind::item, .id = "1.4", .title = "Copy", .enabled = true,
                                 .version = 3};
    fetcher->press(copy);
    auto disabled = copy;
    disabled.enabled = false;
    fetcher->press(disabled); // nothing to send, nothing to say
    const auto presses = fixture.sentOf(StreamMessageKind::pressMenuItem);
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(*presses[0].as<PressMenuItem>(), (PressMenuItem{3, "1.4", "Copy", 2}));
    // The fetch took token 1 and the press token 2. Getting 3 here also shows that the press on
    // the disabled row used up no token.
    EXPECT_EQ(fetcher->takeToken(), 3);
    EXPECT_TRUE(spoken.empty());

    // Answers token 2, the press and not the fetch, so the announcement must find the title "Copy"
    // from the remembered press.
    MacMenu verdict;
    verdict.answering = 2;
    verdict.pressed = false;
    verdict.note = "Copy is not available.";
    fetcher->receiveMenus(verdict);
    auto stale = bar(3);
    stale.stale = true;
    fetcher->receiveMenus(stale);
    fetcher->press(copy);
    EXPECT_EQ(fixture.sentOf(StreamMessageKind::pressMenuItem).size(), 1u) << "nothing is sent while stale";
    // The first text comes from the Mac's verdict and the second from the stale menu bar, without
    // a request. Both are built the same way, from the row's title followed by the note.
    EXPECT_EQ(spoken, (std::vector<std::string>{"Couldn’t choose Copy. Copy is not available.",
                                                "Couldn’t choose Copy. Finder isn’t responding."}));
}

TEST_F(MenuFixture, AReplacedConnectionEndsFetchesButKeepsTheMenus) {
    fetcher->receiveMenus(bar(3));
    fetcher->fetchMenu("1", 3, "File", caller(1));
    fetcher->connectionReplaced();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].second.message, "The menus changed. Open the menu again.");
    EXPECT_EQ(fetcher->menus().menus.size(), 1u);
    // With no fetch left waiting, the expiry timer has to be gone as well.
    EXPECT_EQ(fixture.main->pendingTimers(), 0u);
}

TEST_F(MenuFixture, TwoOpensOfTheSameMenuShareOneRequestAndOneAnswer) {
    fetcher->receiveMenus(bar(3));
    fetcher->fetchMenu("1", 3, "File", caller(1));
    fetcher->fetchMenu("1", 3, "File", caller(2));
    // "Edit" is not in the menu bar built above, yet its fetch is sent: the id is not checked
    // against the known menus, only the version is.
    fetcher->fetchMenu("2", 3, "Edit", caller(3));
    ASSERT_EQ(sent().size(), 2u);
    EXPECT_EQ(sent()[0], (FetchMenu{3, "1", "File", 1}));
    // Token 2 belongs to the "Edit" fetch, so the second caller joined the first request without
    // taking a token.
    EXPECT_EQ(sent()[1].token, 2);
    MacMenu answer;
    answer.answering = 1;
    answer.version = 3;
    answer.items = std::vector<MacMenuItem>{item("1.1", "New Window")};
    // Ends only the fetch with token 1. Both of its callers hear in the order they asked, and the
    // "Edit" fetch goes on waiting.
    fetcher->receiveMenus(answer);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].first, 1);
    EXPECT_EQ(heard[1].first, 2);
    EXPECT_EQ(heard[1].second.sections.at(0).at(0).title, "New Window");
    fetcher->receiveMenus(answer); // a repeated answer finds nobody waiting
    EXPECT_EQ(heard.size(), 2u);
}

TEST_F(MenuFixture, UnansweredFetchesExpireAfterFourTimesTheWorstRoundTrip) {
    // The value is in milliseconds: four times 3000 gives a limit of 12 seconds in place of the
    // usual four.
    fixture.rttMax = 3000;
    fetcher->receiveMenus(bar(3));
    fetcher->fetchMenu("1", 3, "File", caller(1));
    fixture.main->advance(Seconds(6));
    // Sent at 6 seconds, so it is due about 6 seconds after the first one. Each fetch keeps its
    // own limit, and a later one must not put off an earlier one.
    fetcher->fetchMenu("2", 3, "Edit", caller(2));
    fixture.main->advance(Seconds(6.04));
    EXPECT_TRUE(heard.empty());
    // The clock goes from 12.04 to 12.06 seconds, which ends only the first fetch. The timer must
    // then be set again for the second, due just after 18 seconds.
    fixture.main->advance(Seconds(0.02));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].second.message, "Studio didn’t answer. Open the menu again.");
    fixture.main->advance(Seconds(6.1));
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(fixture.main->pendingTimers(), 0u);
}

TEST_F(MenuFixture, TearDownEndsEveryCallerWithNotConnectedAndStopsTheTimer) {
    int rebuilt = 0;
    fetcher->topChanged = [&] { ++rebuilt; };
    fetcher->receiveMenus(bar(3));
    fetcher->fetchMenu("1", 3, "File", caller(1));
    fetcher->fetchMenu("1", 3, "File", caller(2));
    fetcher->tornDown();
    ASSERT_EQ(heard.size(), 2u);
    for (const auto& [who, content] : heard) EXPECT_EQ(content.message, "Not connected.");
    EXPECT_FALSE(fetcher->menus().version);
    EXPECT_EQ(fixture.main->pendingTimers(), 0u);
    // One call for the menu bar's arrival and one for its removal. Starting fetches and ending
    // them does not count as a change of the top level.
    EXPECT_EQ(rebuilt, 2);
}

TEST_F(MenuFixture, ANewMenuBarEndsFetchesOfTheOlderVersion) {
    fetcher->receiveMenus(bar(3));
    fetcher->fetchMenu("1", 3, "File", caller(1));
    // The menus are the same and only the version differs, which is enough to end the fetch before
    // its time-out.
    fetcher->receiveMenus(bar(4));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].second.message, "The menus changed. Open the menu again.");
}

} // namespace
} // namespace tovi
