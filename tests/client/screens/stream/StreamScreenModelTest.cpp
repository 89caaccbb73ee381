// The stream screen's view model over a real session object on virtual time: the viewport
// debounce, the device's own pointer in the viewport, the link line's linger, the strip's order
// kept only at lift end, the drawer, window commands, and nothing left waiting once the screen is gone.

#include "support/ClientFixture.h"

#include <QSettings>

#include <limits>

#include "WindowSamples.h"
#include "input/surfaces/InputOverlay.h"
#include "input/surfaces/InputOverlayProxy.h"
#include "screens/stream/StreamScreenModel.h"
#include "tovi/session/LaunchApp.h"
#include "tovi/session/WindowCommand.h"
#include "tovi/session/WindowList.h"

namespace tovi {
namespace {

using K = StreamMessageKind;

struct StreamScreenModelTest : testing::ClientFixture {
    std::shared_ptr<testing::FakeConnection> connection;
    std::unique_ptr<StreamScreenModel> model;
    std::vector<std::string> announced;

    void SetUp() override {
        ClientFixture::SetUp();
        connection = dial();
        ready(*connection);
        WindowList list;
        list.macName = "Studio";
        list.windows = {testing::sampleWindow(1, "Safari", "s"), testing::sampleWindow(2, "Notes", "n"),
                        testing::sampleWindow(3, "Safari", "s")};
        list.active = StreamSource::window(1);
        host(*connection, K::windowList, Wire::encode(list));
        model = std::make_unique<StreamScreenModel>(
            *client, StreamScreenModel::Seams{main, [] { return 120; },
                                              [this](const std::string& text) { announced.push_back(text); }, nullptr, nullptr});
        model->shown();
        connection->written.clear();
    }
    void TearDown() override {
        model.reset();
        ClientFixture::TearDown();
    }
    std::vector<Bytes> sent(K kind) const {
        std::vector<Bytes> out;
        for (const auto& bytes : connection->written)
            if (StreamMessage::parseHeader(bytes)->kind == kind)
                out.emplace_back(bytes.begin() + StreamMessage::headerLength, bytes.end());
        return out;
    }
    static std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
    void report(std::optional<LinkReport> link) {
        HostSettingsState state;
        state.link = std::move(link);
        host(*connection, K::hostSettings, Wire::encode(state));
    }
    QVariant storedOrder() const {
        return QSettings(QString::fromStdString(settingsFile), QSettings::IniFormat).value("VelnorTovi.windowOrder.Studio");
    }
};

TEST_F(StreamScreenModelTest, ABurstOfChangesSendsOneViewportWithTheFinalSizeAndScale) {
    model->setPanelSize(800, 600);
    advance(0.1);
    model->setPanelSize(900, 600);
    advance(0.1);
    model->setTextScale(1.25);
    advance(0.2);
    EXPECT_TRUE(sent(K::viewport).empty()); // 0.25 s after the last change has not passed
    advance(0.05);
    auto viewports = sent(K::viewport);
    ASSERT_EQ(viewports.size(), 1u);
    const auto viewport = Wire::decode<Viewport>(viewports[0]);
    EXPECT_EQ(viewport->width, 900);
    EXPECT_EQ(viewport->height, 600);
    EXPECT_EQ(viewport->scale, 1.25);
    EXPECT_EQ(viewport->fps, 120);
    EXPECT_EQ(client->lastViewport(), viewport);
    advance(5);
    EXPECT_EQ(sent(K::viewport).size(), 1u);
}

TEST_F(StreamScreenModelTest, WithoutAScaleTheViewportCarriesNoScaleAndASourceChangeSendsAtOnce) {
    model->setPanelSize(640, 400);
    advance(0.3);
    ASSERT_EQ(sent(K::viewport).size(), 1u);
    const auto json = text(sent(K::viewport)[0]);
    EXPECT_EQ(json.find("scale"), std::string::npos) << json;
    EXPECT_EQ(json.find("localCursor"), std::string::npos) << json;
    WindowList list;
    list.macName = "Studio";
    list.windows = client->windows();
    list.active = StreamSource::desktop();
    host(*connection, K::windowList, Wire::encode(list));
    EXPECT_EQ(sent(K::viewport).size(), 2u);
}

TEST_F(StreamScreenModelTest, TheDevicesOwnPointerSetsTheLocalCursorFlagOfTheViewport) {
    using Origin = PointerPresence::Origin;
    // Before any viewport: nothing is sent, but the first one carries the flag.
    client->setOwnPointer(InputPoint{0.5, 0.5}, Origin::pencil);
    advance(0.3);
    EXPECT_TRUE(sent(K::viewport).empty());
    model->setPanelSize(800, 600);
    advance(0.3);
    ASSERT_EQ(sent(K::viewport).size(), 1u);
    EXPECT_EQ(Wire::decode<Viewport>(sent(K::viewport)[0])->localCursor, true);

    // Gone and back within 0.2 s ends where it started: nothing goes out.
    client->setOwnPointer(std::nullopt, Origin::none);
    advance(0.1);
    client->setOwnPointer(InputPoint{0.2, 0.2}, Origin::pencil);
    advance(0.3);
    EXPECT_EQ(sent(K::viewport).size(), 1u);
    // Gone for good: the last viewport once more, with the flag off.
    client->setOwnPointer(std::nullopt, Origin::none);
    advance(0.3);
    ASSERT_EQ(sent(K::viewport).size(), 2u);
    const auto resent = Wire::decode<Viewport>(sent(K::viewport)[1]);
    EXPECT_EQ(resent->localCursor, false);
    EXPECT_EQ(resent->width, 800);
}

TEST_F(StreamScreenModelTest, AViewportThatCannotBeEncodedIsDroppedNotSentEmpty) {
    model->setPanelSize(std::numeric_limits<double>::infinity(), 600);
    advance(0.3);
    EXPECT_TRUE(sent(K::viewport).empty());
    model->setPanelSize(0, 600); // not measured yet: nothing either
    advance(0.3);
    EXPECT_TRUE(sent(K::viewport).empty());
}

TEST_F(StreamScreenModelTest, ScreenGoingAwayCancelsItsWaits) {
    advance(StreamScreenModel::cardsInterval); // the strip's cards made
    const auto before = main->pendingTimers(); // the session's own
    model->setPanelSize(800, 600);
    report(LinkReport{"behind", 0, 25'000'000, {}, {}, {}});
    report(std::nullopt); // the line lingers with a recheck pending
    // The viewport's debounce, the line's recheck and the cards' next refresh.
    EXPECT_EQ(main->pendingTimers(), before + 3);
    model.reset();
    EXPECT_EQ(main->pendingTimers(), before);
    advance(5);
    EXPECT_TRUE(sent(K::viewport).empty());
}

TEST_F(StreamScreenModelTest, TheLinkLineLingersTwoSecondsAfterTheReportClears) {
    report(LinkReport{"behind", 0, 25'000'000, {}, {}, {}});
    const QString line = "連往 Studio 的畫面暫時跟不上。";
    EXPECT_EQ(model->shownLinkLine(), line);
    EXPECT_EQ(announced, std::vector<std::string>{line.toStdString()});
    advance(3);
    report(std::nullopt);
    advance(1.9);
    EXPECT_EQ(model->shownLinkLine(), line);
    advance(0.1);
    EXPECT_EQ(model->shownLinkLine(), "");
    // A panel over the picture hides the line; the paused-input notice shows whatever covers it.
    report(LinkReport{"behind", 0, 25'000'000, {}, {}, {}});
    model->setDrawerOpen(true);
    EXPECT_EQ(model->shownLinkLine(), "");
    model->setDrawerOpen(false);
    EXPECT_EQ(model->shownLinkLine(), line);
    EXPECT_EQ(announced.size(), 2u);
}

TEST_F(StreamScreenModelTest, TheStripWritesTheOrderOnlyWhenTheLiftEnds) {
    model->openMenu(1);
    EXPECT_EQ(model->windowMenu(), 1u);
    model->holdMoved(1, 0, 3, 120, 8, -8); // within 8 points: nothing
    EXPECT_EQ(model->windowMenu(), 1u);
    model->holdMoved(1, 0, 3, 120, 8.5, 0); // lifts, closes the menu
    EXPECT_FALSE(model->windowMenu());
    EXPECT_EQ(model->liftedWindow().toLongLong(), 1);
    model->holdMoved(1, 0, 3, 120, 130, 0);
    EXPECT_EQ(client->orderedWindows()[1].id, 1u);
    model->holdMoved(1, 0, 3, 120, 250, 0);
    EXPECT_EQ(client->orderedWindows()[2].id, 1u);
    EXPECT_DOUBLE_EQ(model->liftOffset(), 10);
    EXPECT_FALSE(storedOrder().isValid());
    model->holdEnded(1);
    EXPECT_FALSE(model->liftedWindow().isValid());
    EXPECT_EQ(storedOrder().toList(), (QVariantList{2, 3, 1}));
    EXPECT_TRUE(sent(K::selectSource).empty());
}

TEST_F(StreamScreenModelTest, AStripRemovedMidDragKeepsTheMovesUnsaved) {
    model->holdMoved(2, 1, 3, 120, 130, 0);
    EXPECT_EQ(client->orderedWindows()[2].id, 2u);
    model->stripGone();
    model->holdEnded(2);
    EXPECT_FALSE(storedOrder().isValid());
}

TEST_F(StreamScreenModelTest, TapsSelectWindowsUnlessAMenuIsOpenAndLightsSendCommands) {
    model->openMenu(2);
    model->tapWindow(3);
    EXPECT_FALSE(model->windowMenu());
    EXPECT_TRUE(sent(K::selectSource).empty());
    const auto choices = client->choicesSent();
    model->tapWindow(3);
    ASSERT_EQ(sent(K::selectSource).size(), 1u);
    EXPECT_EQ(text(sent(K::selectSource)[0]), R"({"window":{"_0":3}})");
    EXPECT_EQ(client->choicesSent(), choices + 1);
    EXPECT_EQ(client->lastActionAt(), main->now().count());
    model->openMenu(2);
    model->windowCommand(2, "minimize");
    EXPECT_FALSE(model->windowMenu());
    const auto commands = sent(K::windowCommand);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(Wire::decode<WindowCommand>(commands[0])->action, WindowCommand::Action::minimize);
}

TEST_F(StreamScreenModelTest, TheDrawerCyclesAnAppsWindowsAndLaunchesOthers) {
    std::vector<AppInfo> apps = {{"Books", "b"}, {"Safari", "s"}, {"App 10", "a10"}, {"app 2", "a2"}};
    host(*connection, K::appList, Wire::encode(apps));
    const auto closed = model->closedApps();
    ASSERT_EQ(closed.size(), 3);
    EXPECT_EQ(closed[0].toMap()["name"].toString(), "app 2");
    EXPECT_EQ(closed[2].toMap()["name"].toString(), "Books");
    const auto open = model->openApps();
    ASSERT_EQ(open.size(), 2);
    EXPECT_EQ(open[0].toMap()["trailing"].toString(), "2 windows");
    EXPECT_TRUE(open[0].toMap()["highlighted"].toBool());

    model->toggleDrawer();
    model->showApp("s"); // window 1 is shown: the next of Safari's windows
    EXPECT_EQ(text(sent(K::selectSource).back()), R"({"window":{"_0":3}})");
    EXPECT_FALSE(model->drawerOpen());
    model->toggleDrawer();
    model->setSearch("boo");
    model->launchApp("b");
    EXPECT_EQ(Wire::decode<LaunchApp>(sent(K::launchApp).back())->bundleID, "b");
    EXPECT_TRUE(model->drawerOpen());
    EXPECT_EQ(model->search(), "boo");
    // An active-source change closes the drawer; the next opening starts with an empty search.
    WindowList list;
    list.macName = "Studio";
    list.windows = client->windows();
    list.active = StreamSource::window(3);
    host(*connection, K::windowList, Wire::encode(list));
    EXPECT_FALSE(model->drawerOpen());
    model->toggleDrawer();
    EXPECT_EQ(model->search(), "");
}

TEST_F(StreamScreenModelTest, SettingsPutTheOtherSurfacesAwayAndBringTheKeyboardBack) {
    model->setKeyboardShown(true);
    model->setDrawerOpen(true);
    model->setSettings(true, true);
    EXPECT_FALSE(model->drawerOpen());
    EXPECT_FALSE(model->keyboardShown());
    model->setScaleOpen(true); // the ruler closes the panel and brings the keyboard back
    EXPECT_FALSE(model->settingsOpen());
    EXPECT_TRUE(model->keyboardShown());
    model->setSettings(true, true);
    model->toggleDrawer(); // closes the panel without the keyboard
    EXPECT_FALSE(model->settingsOpen());
    EXPECT_FALSE(model->keyboardShown());
    EXPECT_EQ(model->settingsLabel(), "Studio 的設定");
}

TEST_F(StreamScreenModelTest, TheMacMenusCloseThePanelsAndTheKeyboardReturnsWhenTheyClose) {
    model->setKeyboardShown(true);
    model->setSettings(true, true);
    model->menusOpened();
    EXPECT_FALSE(model->settingsOpen());
    EXPECT_TRUE(model->menusOpen());
    EXPECT_FALSE(model->keyboardShown()) << "the keyboard waits for the menus to close";
    model->menusClosed();
    EXPECT_FALSE(model->menusOpen());
    EXPECT_TRUE(model->keyboardShown());

    model->setWindowMenu(7); // without the settings panel the keyboard stays as it is
    model->setDrawerOpen(true);
    model->setKeyboardShown(false);
    model->menusOpened();
    EXPECT_FALSE(model->drawerOpen());
    EXPECT_FALSE(model->windowMenu());
    model->menusClosed();
    EXPECT_FALSE(model->keyboardShown());
}

// The pairing overlay, asked for or opened by a pending link, puts everything away, keeps the bar,
// hides the link line (not the paused-input notice) and takes the keyboard; the Mac menus take it too.
TEST_F(StreamScreenModelTest, ThePairingOverlayPutsTheScreenAwayAndCountsWhileShown) {
    using Taker = HardwareKeyboardPolicy::Taker;
    const auto takers = [&] { return model->keyboardProxy().policy.takers; };
    report(LinkReport{"behind", 0, 25'000'000, {}, {}, {}});
    const QString line = "連往 Studio 的畫面暫時跟不上。";
    ASSERT_EQ(model->shownLinkLine(), line);
    model->setKeyboardShown(true);
    model->setSettings(true, true);
    model->setScaleOpen(true);
    model->setDrawerOpen(true);
    model->setWindowMenu(2);

    model->openPairingOverlay();
    EXPECT_TRUE(model->overlayShown());
    EXPECT_FALSE(model->settingsOpen() || model->drawerOpen() || model->scaleOpen() || model->windowMenu());
    EXPECT_FALSE(model->keyboardShown());
    EXPECT_TRUE(model->showsSessionBar());
    EXPECT_EQ(model->shownLinkLine(), "") << "the link line gives way";
    EXPECT_EQ(takers(), std::set<Taker>{Taker::pairing});
    model->closePairingOverlay();
    EXPECT_FALSE(model->overlayShown());
    EXPECT_EQ(model->shownLinkLine(), line);
    EXPECT_EQ(announced.size(), 1u) << "a line that stayed is not spoken again";
    EXPECT_TRUE(takers().empty());

    // A link that arrives while the screen shows opens the overlay at once; confirming it keeps
    // the overlay that it opened.
    model->setLinkPending(true);
    EXPECT_TRUE(model->overlayShown());
    model->setLinkPending(false);
    EXPECT_TRUE(model->overlayShown());
    model->closePairingOverlay();
    EXPECT_FALSE(model->overlayShown());

    // One already waiting when the screen comes opens it then; the screen leaving closes it.
    model->gone();
    model->setLinkPending(true);
    model->setLinkPending(false);
    EXPECT_FALSE(model->overlayShown()) << "refused before the screen came";
    model->setLinkPending(true);
    model->shown();
    EXPECT_TRUE(model->overlayShown());
    model->setLinkPending(false);
    model->gone();
    EXPECT_FALSE(model->overlayShown());

    model->menusOpened();
    EXPECT_EQ(takers(), std::set<Taker>{Taker::menus}) << "the Mac menus take the keys while open";
    model->menusClosed();
    EXPECT_TRUE(takers().empty());
}

TEST_F(StreamScreenModelTest, ATallWindowGetsTheHalvesAndItsKeyRowSendsLatchedKeys) {
    model->layout(1280, 800);
    EXPECT_FALSE(model->portraitLayout());
    model->layout(768, 1024);
    ASSERT_TRUE(model->portraitLayout());
    EXPECT_EQ(model->halves().value("pictureHeight").toDouble(), 512) << "no hinge here: the upper half";
    // A single window is shown: no Spotlight key, one row of eleven.
    auto rows = model->keyRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toList().size(), 11);
    model->layout(599, 900);
    rows = model->keyRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1].toList().size(), 5);

    model->tapKey(2); // ctrl
    EXPECT_TRUE(model->keyRows()[0].toList()[2].toMap().value("open").toBool());
    EXPECT_TRUE(sent(K::input).empty()) << "a modifier only latches";
    // The row's keyboard key keeps the latch and leaves the settings panel as it is.
    model->setSettings(true, true);
    model->tapKey(10);
    EXPECT_TRUE(model->keyboardShown());
    EXPECT_TRUE(model->settingsOpen());
    EXPECT_EQ(model->latchedModifiers(), KeyModifiers::control);

    model->tapKey(6); // left arrow
    run(); // input is paced on the network queue
    const auto inputs = sent(K::input);
    ASSERT_EQ(inputs.size(), 4u);
    const auto first = Wire::decode<InputEvent>(inputs[0]), last = Wire::decode<InputEvent>(inputs[3]);
    EXPECT_EQ(first, keyEvent(224, true, KeyModifierBits::control));
    EXPECT_EQ(Wire::decode<InputEvent>(inputs[1]), keyEvent(80, true, KeyModifierBits::control));
    EXPECT_EQ(last, keyEvent(224, false, 0));
    EXPECT_EQ(model->latched(), 0);
    EXPECT_TRUE(client->lastActionAt());
    model->tapKey(99);
    EXPECT_EQ(sent(K::input).size(), 4u) << "no key of that index";
}

} // namespace
} // namespace tovi
