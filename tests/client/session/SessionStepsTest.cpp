// Steps of the session object on virtual time that cross its parts: an away dial that wins after
// a newer home dial, answers that wait on a slow link, and a move that cannot begin.

#include "support/ClientFixture.h"

#include "connect/FoundMac.h"
#include "session/MenuFetcher.h"
#include "session/PathMover.h"
#include "session/SessionLink.h"
#include "session/SessionServices.h"
#include "tovi/core/Base64URL.h"
#include "tovi/session/InputEvent.h"
#include "tovi/session/VideoSink.h"
#include "tovi/session/Viewport.h"
#include "tovi/session/WindowList.h"

namespace tovi {
namespace {

using K = StreamMessageKind;
using testing::ClientFixture;

WindowList list() {
    WindowList l;
    l.macName = "Studio";
    l.windows = {WindowInfo{}};
    return l;
}

struct SessionStepsTest : ClientFixture {
    std::shared_ptr<ClientHandle> handle = std::make_shared<ClientHandle>();

    std::shared_ptr<testing::FakeConnection> connectHome() {
        auto connection = dial();
        ready(*connection);
        host(*connection, K::windowList, Wire::encode(list()));
        EXPECT_TRUE(client->connected());
        return connection;
    }
    // An away session adopted as the away dial hands its winner over, listed.
    std::shared_ptr<testing::FakeConnection> connectAway() {
        auto connection = std::make_shared<testing::FakeConnection>();
        Session session;
        session.route = SessionRoute{RemoteRoute{RemoteRoute::Kind::address, std::nullopt}};
        session.macID = "MAC-AWAY";
        client->adopt(connection, session, "Studio");
        run();
        ready(*connection);
        host(*connection, K::windowList, Wire::encode(list()));
        return connection;
    }
    // One saved Mac reachable away at a VPN address.
    std::string saveAwayMac() {
        SavedMac saved;
        saved.fingerprint = Base64URL::encode(Bytes(32, 7));
        saved.macID = "MAC-AWAY";
        saved.name = "Studio";
        saved.remotePort = 7456;
        saved.addresses = {MacAddress{"100.64.0.5", std::nullopt, std::string(MacAddress::vpn), "Office"}};
        client->setSavedMacs({saved});
        return saved.macID;
    }
    // The away dial of the saved Mac, racing its one address; its connection.
    std::shared_ptr<testing::FakeConnection> startAwayDial() {
        dial(); // the first home dial makes the device's key, which the away dial only ever reuses
        client->disconnectFromMac();
        run();
        client->dialSaved(saveAwayMac(), DialReason::tap);
        run();
        return madeTo("100.64.0.5");
    }
    std::shared_ptr<testing::FakeConnection> madeTo(const std::string& host) {
        for (auto it = factory->made.rbegin(); it != factory->made.rend(); ++it)
            if ((*it)->endpoint.host == host) return *it;
        return nullptr;
    }
    // Both queues' clocks move: the meter's pings and liveness run on the network queue.
    void pass(double seconds) {
        network->advance(Seconds(seconds));
        advance(seconds);
    }
    std::size_t keysWritten(const testing::FakeConnection& connection) {
        std::size_t n = 0;
        for (auto kind : connection.writtenKinds()) n += kind == K::input;
        return n;
    }
};

TEST_F(SessionStepsTest, ALateAwayWinnerNeverReplacesANewerHomeSession) {
    auto away = startAwayDial();
    ASSERT_TRUE(away) << "the away dial goes through the session's own connection factory";

    auto home = connectHome();
    away->report(net::ConnectionState::ready);
    run();
    EXPECT_TRUE(away->cancelled);
    EXPECT_EQ(client->link().current(), home);
    EXPECT_FALSE(home->cancelled);
    EXPECT_TRUE(client->connected());
    EXPECT_EQ(client->status().toStdString(), "Connected to Studio");
    EXPECT_TRUE(client->session() && client->session()->route.isHome());
}

TEST_F(SessionStepsTest, AnAwayWinnerBecomesTheSessionThroughTheSameSeam) {
    auto away = startAwayDial();
    ASSERT_TRUE(away);
    away->report(net::ConnectionState::ready);
    run();
    EXPECT_EQ(client->link().current(), away);
    host(*away, K::windowList, Wire::encode(list()));
    EXPECT_TRUE(client->connected());
    EXPECT_FALSE(client->session()->route.isHome());
}

// Menu answers expire after the larger of 4 s and four times the worst measured round trip.
TEST_F(SessionStepsTest, MenuExpiryFollowsTheWorstRoundTrip) {
    struct Row {
        double roundTrip; // seconds; 0: never measured
        double expiresAfter;
    };
    for (const Row row : {Row{0, 4}, Row{0.5, 4}, Row{2, 8}}) {
        SCOPED_TRACE(row.roundTrip);
        auto fetcher = std::make_shared<MenuFetcher>(portFor(main, handle));
        menus = fetcher;
        makeClient();
        handle->set(*client);
        auto connection = connectHome();
        if (row.roundTrip > 0) {
            pass(0.25); // the first ping
            const auto ping = lastPayload(*connection, K::ping);
            ASSERT_EQ(ping.size(), 8u);
            mediaNow += row.roundTrip;
            host(*connection, K::pong, ping);
            pass(0.8); // the measuring window closes
            ASSERT_EQ(client->lastRttMaxMs(), std::int64_t(row.roundTrip * 1000));
        }
        MacMenu bar;
        bar.version = 3;
        bar.app = "Finder";
        bar.menus = std::vector<MacMenuItem>{MacMenuItem{}};
        bar.menus->front().id = "m1";
        bar.menus->front().title = "File";
        fetcher->receiveMenus(bar);
        std::optional<std::string> answer;
        fetcher->fetchMenu("m1", 3, "File", [&](const MacMenuState::Content& content) {
            answer = content.message.value_or("answered");
        });
        ASSERT_FALSE(answer) << *answer;
        advance(row.expiresAfter - 0.1);
        EXPECT_FALSE(answer);
        advance(0.3);
        EXPECT_TRUE(answer);
        client->disconnectFromMac();
        run();
        client.reset();
        menus.reset();
    }
}

// A settings change is an action the tour sees on the session, even before the Mac's first report.
TEST_F(SessionStepsTest, ASettingsChangeStampsTheSessionsLastAction) {
    handle->set(*client);
    auto settings = std::make_shared<SettingsService>(portFor(main, handle));
    connectHome();
    advance(3);
    ASSERT_FALSE(client->lastActionAt());
    settings->changeSettings({.maxFPS = 30});
    EXPECT_EQ(client->lastActionAt(), main->now().count());
}

TEST_F(SessionStepsTest, AMoveThatCannotBeginReleasesItsHoldOnTheLink) {
    auto away = connectAway();
    ASSERT_TRUE(client->connected());

    FoundMac row;
    row.name = "Studio";
    row.route = FoundMac::Route::network;
    row.endpoint = net::Endpoint{"10.0.0.2", 7455};
    // An away session has no home trust to dial the Mac's network row with.
    EXPECT_FALSE(client->mover().moveToWifi(row));
    const auto before = keysWritten(*away);
    client->sendRecord(K::input, InputEvent{InputEvent::Key{4, true, 0}});
    run();
    EXPECT_EQ(keysWritten(*away), before + 1) << "input waits for a move that never began";
}

// What the next session must not inherit: the Mac's name, the picture's size and zoom, the last
// viewport (no local-cursor resend of it), and the display's picture and colour state.
TEST_F(SessionStepsTest, ATearDownForgetsThePictureTheViewAndTheViewport) {
    struct Sink final : VideoSink {
        int clears = 0;
        void apply(const ParameterSets&, bool) override {}
        void enqueue(ByteView, bool, bool) override {}
        void enqueueColor(ByteView) override {}
        void clear() override { ++clears; }
        void setExpectsHDR(bool) override {}
        void setKeyframeRequest(std::function<void()>) override {}
    };
    auto sink = std::make_shared<Sink>();
    client->setVideoSink(sink);
    auto connection = connectHome();
    client->videoSizeChanged(QSize(1600, 1000));
    client->setCanvasZoom(2);
    Viewport viewport;
    viewport.width = 800;
    viewport.height = 500;
    client->sendViewport(viewport);
    client->setOwnPointer(InputPoint{0.2, 0.2}, PointerPresence::Origin::trackpad);
    ASSERT_TRUE(client->lastViewport());

    client->disconnectFromMac();
    EXPECT_EQ(sink->clears, 1) << "cleared on the main thread, not behind the network queue";
    run();
    EXPECT_EQ(client->macName().toStdString(), "");
    EXPECT_EQ(client->videoSize(), QSize(0, 0));
    EXPECT_EQ(client->canvasZoom(), 1.0);
    EXPECT_FALSE(client->actualPixels());
    EXPECT_FALSE(client->lastViewport());
    EXPECT_EQ(sink->clears, 1);
    const auto written = connection->written.size();
    advance(1); // the local-cursor resend of the old viewport never goes out
    EXPECT_EQ(connection->written.size(), written);
}

// Time in the background is not the Mac's silence: coming forward restarts the keep-alive clock.
TEST_F(SessionStepsTest, ComingForwardAfterTheBackgroundRestartsTheKeepAliveClock) {
    auto connection = connectHome();
    client->applicationStateChanged(false);
    mediaNow += 30; // the program was suspended: no timer ran meanwhile
    client->applicationStateChanged(true);
    run();
    pass(0.3);
    EXPECT_FALSE(connection->cancelled);
    EXPECT_TRUE(client->connected());
    mediaNow += 7; // and silence after that still ends it
    pass(0.3);
    EXPECT_TRUE(connection->cancelled);
}

// The link's own viability: away from home a link unusable for 3 s ends the session even while
// bytes still arrive; at home it is only a signal for the path rules.
TEST_F(SessionStepsTest, AnAwayLinkNotViableForThreeSecondsIsLostAndAHomeOneIsNot) {
    for (const bool away : {true, false}) {
        SCOPED_TRACE(away ? "away" : "home");
        makeClient();
        std::shared_ptr<testing::FakeConnection> connection;
        connection = away ? connectAway() : connectHome();
        ASSERT_TRUE(client->connected());
        connection->viableNow = false;
        for (int i = 0; i < 14; ++i) { // 3.5 s of pings, each answered
            pass(0.25);
            mediaNow += 0.25;
            if (connection->cancelled) break;
            host(*connection, K::pong, lastPayload(*connection, K::ping));
        }
        EXPECT_EQ(connection->cancelled, away);
        EXPECT_EQ(client->connected(), !away);
        client->disconnectFromMac();
        run();
    }
}

} // namespace
} // namespace tovi
