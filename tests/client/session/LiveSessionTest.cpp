// A live session object in virtual time: pings and statistics on the wire, the loss of a silent
// host, the retry chain's spacing, an automatic re-dial of the listed Mac (pinned to the key an
// open door showed), and a tear-down that forgets what was learned.

#include "support/ClientFixture.h"

#include "session/ClientStatsReporter.h"
#include "session/ReconnectChain.h"
#include "session/SessionLink.h"
#include "session/StreamClientPairing.h"
#include "tovi/net/PathMonitor.h"
#include "connect/ReconnectRules.h"
#include "tovi/core/Base64URL.h"
#include "tovi/session/ClientStats.h"
#include "tovi/session/CursorShapeBlob.h"
#include "tovi/session/Hello.h"
#include "tovi/session/ToviPencilEvent.h"
#include "tovi/session/WindowList.h"

#include <QBuffer>

namespace tovi {
namespace {

using K = StreamMessageKind;
using testing::FakeConnection;

TEST(ReconnectChainTest, StepsComeTwoFourEightThenEveryTenSecondsAndANewChainEndsTheOld) {
    ManualScheduler main;
    bool wanted = true;
    std::vector<double> steps;
    ReconnectChain chain(main, [&] { return wanted; }, [&] { steps.push_back(main.now().count()); });
    chain.start();
    main.advance(Seconds(45));
    EXPECT_EQ(steps, (std::vector<double>{2, 6, 14, 24, 34, 44}));
    chain.start(); // the old chain stops at its next step
    main.advance(Seconds(7));
    EXPECT_EQ(steps, (std::vector<double>{2, 6, 14, 24, 34, 44, 47, 51}));
    wanted = false; // connected, or the record is gone
    main.advance(Seconds(60));
    EXPECT_EQ(steps.size(), 8u);
    EXPECT_EQ(main.pendingTimers(), 0u);
}

TEST(ReconnectRulesTest, WhichRowIsTakenAndWhen) {
    using DiscoveryPolicy::reconnectRow;
    const std::optional<int> net = 1, dir = 2, none;
    // A network row at once; a direct one 6 s after it appeared, or 10 s after the network row left.
    EXPECT_EQ(reconnectRow(net, 0.0, dir, 0.0, {}, {}, 1).take, net);
    auto early = reconnectRow(none, {}, dir, 10.0, {}, {}, 12);
    EXPECT_EQ(early.take, none);
    EXPECT_EQ(early.recheckAt, 16.0);
    EXPECT_EQ(reconnectRow(none, {}, dir, 10.0, 13.0, {}, 20).recheckAt, 23.0);
    EXPECT_EQ(reconnectRow(none, {}, dir, 10.0, {}, {}, 16).take, dir);
    // Within 3 s of a quit only rows seen after it count.
    auto quit = reconnectRow(net, 5.0, none, {}, {}, 6.0, 7);
    EXPECT_EQ(quit.take, none);
    EXPECT_EQ(quit.recheckAt, 9.0);
    EXPECT_EQ(reconnectRow(net, 6.5, none, {}, {}, 6.0, 7).take, net);
    EXPECT_EQ(reconnectRow(net, 5.0, none, {}, {}, 6.0, 9).take, net);

    EXPECT_EQ(DiscoveryPolicy::reconnectLine("Studio", 0, false), "Reconnecting to Studio\u2026");
    EXPECT_EQ(DiscoveryPolicy::reconnectLine("Studio", 2, true), "Reconnecting to Studio directly\u2026");
    EXPECT_EQ(DiscoveryPolicy::reconnectLine("Studio", 3, false),
              "Studio isn\u2019t answering. It may be asleep. Velnor Tovi keeps trying, or tap it to try now.");
    EXPECT_EQ(DiscoveryPolicy::reconnectLine("Studio", 12, false), "Stopped trying to reach Studio. Tap it to try again.");
}

TEST(ReconnectRulesTest, TheAwayReDialOfASavedMacNotListedAtHome) {
    using DiscoveryPolicy::awayRedial;
    struct Case {
        double now;
        bool direct, listed;
        std::optional<double> leftAt, rowRecheck;
        double nextRemoteAt;
        bool stop, dial;
        std::optional<double> recheckAt;
    };
    // Lost at 100 s.
    for (const auto& c : std::vector<Case>{
             {101, false, false, {}, {}, 0, false, false, 103.0},    // waits 3 s
             {103, false, false, {}, {}, 0, false, true, {}},        // then dials
             {103, true, false, {}, {}, 0, false, false, 106.0},     // 6 s when last reached directly
             {103, false, false, 99.0, {}, 0, false, false, 109.0},  // 10 s after it left the listing
             {104, false, false, {}, {}, 108, false, false, 108.0},  // backing off after failed dials
             {104, false, true, {}, 101.5, 0, false, false, 101.5},  // a listed row: only its recheck
             {104, false, true, {}, {}, 0, false, false, 220.0},     // … or the allowance's end
             {220, false, false, {}, {}, 0, true, false, {}},        // 120 s after the loss: stop
         }) {
        const auto got = awayRedial(100, c.direct, c.listed, c.leftAt, c.nextRemoteAt, c.rowRecheck, c.now);
        EXPECT_EQ(got.stop, c.stop) << c.now;
        EXPECT_EQ(got.dial, c.dial) << c.now;
        EXPECT_EQ(got.recheckAt, c.recheckAt) << c.now;
    }
}

TEST(ClientStatsReporterTest, TheMessageOfAWindowAndTheDeviceName) {
    const auto both = ClientStatsReporter::statsFor({60, 3, MedianMax{12, 30}, MedianMax{4, 9}}, "studio (x86_64)");
    EXPECT_EQ(both, (ClientStats{60, 12, 4, "studio (x86_64)", 30, 9}));
    const auto framesOnly = ClientStatsReporter::statsFor({30, 1, MedianMax{12, 30}, std::nullopt}, "d");
    EXPECT_EQ(framesOnly, (ClientStats{30, 12, -1, "d", 30, -1}));
    EXPECT_EQ(ClientStatsReporter::statsFor({}, "d"), (ClientStats{0, -1, -1, "d", -1, -1}));
    // All six fields go out, the maxima too.
    EXPECT_EQ(std::string(asText(Wire::encode(framesOnly))),
              R"({"device":"d","fps":30,"frameAgeMaxMs":30,"frameAgeMs":12,"rttMaxMs":-1,"rttMs":-1})");
    // The reporter names this computer as the greeting does.
    EXPECT_EQ(ClientStatsReporter::deviceName(), Hello::forThisDevice().device);
}

struct LiveSessionTest : testing::ClientFixture {
    Bytes pin = Bytes(32, 7);

    void SetUp() override {
        ClientFixture::SetUp();
        makeLiveClient();
    }
    // Both clocks follow virtual time here.
    void makeLiveClient() {
        client.reset();
        SessionEnvironment environment;
        environment.main = main;
        environment.network = network;
        environment.connections = factory;
        environment.identity = std::make_shared<DeviceIdentity>(std::make_shared<testing::MemoryKeyStore>());
        environment.settingsFile = settingsFile;
        environment.wallClock = [this] { return 1000 + network->now().count(); };
        environment.mediaClock = [this] { return network->now().count(); };
        client = std::make_unique<StreamClient>(std::move(environment));
    }
    // Both queues move together, in steps of 10 ms.
    void pass(double seconds) {
        for (double t = 0; t < seconds - 1e-9; t += 0.01) {
            main->advance(Seconds(0.01));
            network->advance(Seconds(0.01));
            run();
        }
    }
    FoundMac row(DiscoveryPolicy::HomeDoor door = DiscoveryPolicy::HomeDoor::pairingRequired) {
        FoundMac r;
        r.name = "Studio";
        r.endpoint = net::Endpoint{"127.0.0.1", 7455};
        r.macID = "mac-1";
        r.door = door;
        return r;
    }
    void saveMac() {
        SavedMac saved;
        saved.macID = "mac-1";
        saved.name = "Studio";
        saved.fingerprint = Base64URL::encode(pin);
        client->setSavedMacs({saved});
    }
    std::shared_ptr<FakeConnection> connectListed() {
        client->connectTo(row());
        run();
        auto connection = factory->made.back();
        ready(*connection);
        WindowList list;
        list.macName = "Studio";
        host(*connection, K::windowList, Wire::encode(list));
        EXPECT_TRUE(client->connected());
        return connection;
    }
    static std::size_t count(const FakeConnection& c, K kind) {
        const auto kinds = c.writtenKinds();
        return static_cast<std::size_t>(std::count(kinds.begin(), kinds.end(), kind));
    }
};

TEST_F(LiveSessionTest, PingsAndStatisticsReachTheHostAndTearDownForgetsTheMeasuredLink) {
    saveMac();
    ClientStatsReporter reporter;
    reporter.attach(*client);
    reporter.attach(*client); // attaching again changes nothing
    int windows = 0;
    QObject::connect(client.get(), &StreamClient::linkStatsChanged, [&] { ++windows; });
    auto connection = connectListed();
    pass(3.05);
    EXPECT_EQ(count(*connection, K::ping), 12u);
    EXPECT_EQ(count(*connection, K::clientStats), 3u);
    ASSERT_TRUE(client->linkStats());
    EXPECT_EQ(client->linkStats()->fps, 0);

    client->disconnectFromMac();
    run();
    EXPECT_FALSE(client->linkStats());
    EXPECT_FALSE(client->slowLink());
    EXPECT_TRUE(client->recentRttMedians().empty());
    const auto afterEnd = windows;
    pass(3.0);
    EXPECT_EQ(windows, afterEnd); // measuring stopped with the session
    EXPECT_FALSE(client->reconnectRecord()); // a person's disconnect leaves nothing to re-dial
}

TEST_F(LiveSessionTest, ASilentHostIsLostWithinTheBoundAndTheListedMacIsDialledAgainOnItsOwn) {
    saveMac();
    client->setMacs({row()});
    auto connection = connectListed();
    // The host falls silent: nothing arrives any more.
    double lostAt = -1;
    for (int i = 0; i < 800 && lostAt < 0; ++i) {
        pass(0.01);
        if (connection->cancelled) lostAt = network->now().count();
    }
    ASSERT_GT(lostAt, 0);
    // The window list was the last thing received, just after the start.
    EXPECT_GE(lostAt, 6.0);
    EXPECT_LE(lostAt, 6.0 + 0.25 + 0.05);
    EXPECT_FALSE(client->connected());
    ASSERT_TRUE(client->reconnectRecord());
    EXPECT_EQ(client->status().toStdString(), "Studio disconnected. Velnor Tovi will reconnect when it can reach it.");
    const auto dials = factory->made.size();

    pass(1.9);
    EXPECT_EQ(factory->made.size(), dials);
    pass(0.2); // the chain's first step, 2 s after the loss
    ASSERT_EQ(factory->made.size(), dials + 1);
    EXPECT_EQ(client->status().toStdString(), "Reconnecting to Studio\u2026");
    auto again = factory->made.back();
    ready(*again);
    WindowList list;
    list.macName = "Studio";
    host(*again, K::windowList, Wire::encode(list));
    EXPECT_TRUE(client->connected());
    EXPECT_FALSE(client->reconnectRecord());
}

TEST_F(LiveSessionTest, AnAutomaticReDialOfAnOpenDoorPinsTheKeyTheLostSessionSaw) {
    const auto door = DiscoveryPolicy::HomeDoor::open;
    client->setMacs({row(door)});
    client->connectTo(row(door));
    run();
    auto connection = factory->made.back();
    ASSERT_EQ(client->session()->home, DiscoveryPolicy::HomeTrust::open()); // a person's tap goes unpinned
    connection->metadata = TLSMetadata{};
    connection->metadata->peerFingerprint = pin;
    ready(*connection);
    WindowList list;
    list.macName = "Studio";
    host(*connection, K::windowList, Wire::encode(list));
    ASSERT_TRUE(client->connected());

    connection->report(net::ConnectionState::failed, NetworkError::posix(54));
    run();
    ASSERT_TRUE(client->reconnectRecord());
    EXPECT_EQ(client->reconnectRecord()->seenKey, pin);
    pass(2.1);
    ASSERT_EQ(factory->made.size(), 2u);
    EXPECT_EQ(client->session()->home, DiscoveryPolicy::HomeTrust::open(pin));
    EXPECT_EQ(client->session()->why, DialReason::automatic);
}

TEST_F(LiveSessionTest, ReDialsOfOneSightingAreSpacedAndTheLineChangesAfterThreeFailures) {
    saveMac();
    client->setMacs({row()});
    auto connection = connectListed();
    connection->report(net::ConnectionState::failed, NetworkError::posix(54));
    run();
    std::vector<double> dialTimes;
    auto seen = factory->made.size();
    const double start = main->now().count();
    for (int i = 0; i < 7000; ++i) { // 70 s; each automatic dial fails at once
        pass(0.01);
        if (factory->made.size() != seen) {
            seen = factory->made.size();
            dialTimes.push_back(std::round((main->now().count() - start) * 10) / 10);
            factory->made.back()->report(net::ConnectionState::failed, NetworkError::posix(61));
            run();
        }
    }
    // The first at the chain's 2 s step, then 5, 10, 20 and 30 s after the one before.
    EXPECT_EQ(dialTimes, (std::vector<double>{2, 7, 17, 37, 67}));
    EXPECT_EQ(client->status().toStdString(),
              "Studio isn\u2019t answering. It may be asleep. Velnor Tovi keeps trying, or tap it to try now.");
}

TEST_F(LiveSessionTest, ASavedMacNotListedAtHomeIsDialledAtItsPlaceAgainWithBackOffForTwoMinutes) {
    saveMac();
    // The window dials a Mac on this computer at its place in the away dial's stead.
    std::vector<DialReason> reasons;
    client->setSavedDial([this, &reasons](const std::string& macID, DialReason why) {
        reasons.push_back(why);
        client->connect(net::Endpoint{"127.0.0.1", 7455}, "Studio", false, macID, std::nullopt,
                        DiscoveryPolicy::HomeTrust::saved(pin), HomeRow{"remote:" + macID, false, {}, true},
                        std::nullopt, why);
    });
    client->setMacs({}); // no row of it at home
    client->connect(net::Endpoint{"127.0.0.1", 7455}, "Studio", false, std::string("mac-1"), std::nullopt,
                    DiscoveryPolicy::HomeTrust::saved(pin), HomeRow{"remote:mac-1", false, {}, true}, std::nullopt,
                    DialReason::tap);
    run();
    auto connection = factory->made.back();
    ready(*connection);
    WindowList list;
    list.macName = "Studio";
    host(*connection, K::windowList, Wire::encode(list));
    ASSERT_TRUE(client->connected());

    connection->report(net::ConnectionState::failed, NetworkError::posix(54));
    run();
    ASSERT_TRUE(client->reconnectRecord());
    std::vector<double> dialTimes;
    auto seen = factory->made.size();
    const double start = main->now().count();
    for (int i = 0; i < 13000; ++i) { // 130 s; each dial is refused at once
        pass(0.01);
        if (factory->made.size() != seen) {
            seen = factory->made.size();
            dialTimes.push_back(std::round(main->now().count() - start));
            factory->made.back()->report(net::ConnectionState::failed, NetworkError::posix(61));
            run();
        }
    }
    // 3 s after the loss, then 2, 4, 8 and every 10 s after each refusal, for 120 s.
    EXPECT_EQ(dialTimes, (std::vector<double>{3, 5, 9, 17, 27, 37, 47, 57, 67, 77, 87, 97, 107, 117}));
    EXPECT_TRUE(std::all_of(reasons.begin(), reasons.end(), [](DialReason why) { return why == DialReason::automatic; }));
    EXPECT_EQ(client->status().toStdString(), "Stopped trying to reach Studio. Tap it to try again.");
    ASSERT_TRUE(client->reconnectRecord());
    EXPECT_FALSE(client->reconnectRecord()->remoteAllowed);
}

// Rows whose Mac refused this computer's key are left out of the re-dial until a session connects.
TEST_F(LiveSessionTest, ARowThatRefusedTheKeyIsNotReDialledUntilASessionConnects) {
    saveMac();
    client->setMacs({row()});
    auto connection = connectListed();
    StreamClientPairing(*client, PairingWindow{}).pinRefused({row().id()});
    connection->report(net::ConnectionState::failed, NetworkError::posix(54));
    run();
    ASSERT_TRUE(client->reconnectRecord());
    const auto dials = factory->made.size();
    pass(30);
    EXPECT_EQ(factory->made.size(), dials) << "the refusing row is never dialled on its own";

    // A person's tap connects; after the next loss the row is dialled again by itself.
    connection = connectListed();
    connection->report(net::ConnectionState::failed, NetworkError::posix(54));
    run();
    const auto before = factory->made.size();
    pass(2.1);
    EXPECT_EQ(factory->made.size(), before + 1);
}

// A device path the tests hand out by hand.
struct HandPathMonitor final : net::PathMonitor {
    std::shared_ptr<Handler> handler = std::make_shared<Handler>();
    void start(Scheduler&, Handler h) override { *handler = std::move(h); }
    void cancel() override { *handler = nullptr; }
};

net::Path pathOn(const std::string& interface) {
    net::Path path;
    path.satisfied = true;
    net::InterfaceInfo info;
    info.name = interface;
    path.interfaces = {info};
    return path;
}

// A Mac lost just as it left the listing is given 10 s to come back at home before it is dialled
// away; a change of the device's network in the meantime dials it away at once, or 6 s after the
// loss for a Mac last reached over direct Wi-Fi.
TEST_F(LiveSessionTest, TheAwayReDialWaitsForAMacThatJustLeftTheListingUnlessTheNetworkChanges) {
    struct Case {
        const char* name;
        std::optional<std::string> pathAt4; // the path reported 4 s after the loss
        double firstAwayDial;
        bool lastReachedDirectly = false; // its Bonjour name in the direct-wireless list
    };
    for (const auto& c : std::vector<Case>{{"no report", std::nullopt, 10},
                                           {"the same network again", std::string("wlan0"), 10},
                                           {"another network", std::string("eth0"), 4},
                                           {"another network, last reached directly", std::string("eth0"), 6, true},
                                           {"no report, last reached directly", std::nullopt, 10, true}}) {
        SCOPED_TRACE(c.name);
        makeLiveClient();
        if (c.lastReachedDirectly) client->setDirectWirelessMacs({"Other", "Studio"});
        auto monitor = std::make_unique<HandPathMonitor>();
        const auto handler = monitor->handler;
        client->startPathMonitor(std::move(monitor));
        ASSERT_TRUE(*handler);
        auto path = [&](const net::Path& p) { (*handler)(p); };
        path(pathOn("wlan0"));
        saveMac();
        std::vector<double> awayDials;
        client->setSavedDial([&](const std::string&, DialReason) { awayDials.push_back(main->now().count()); });
        client->setMacs({row()});
        auto connection = connectListed();
        const double lostAt = main->now().count();
        client->setMacs({}); // the Mac leaves the listing
        connection->report(net::ConnectionState::failed, NetworkError::posix(54));
        run();
        ASSERT_TRUE(client->reconnectRecord());
        pass(4);
        if (c.pathAt4) path(pathOn(*c.pathAt4));
        run();
        pass(7);
        ASSERT_FALSE(awayDials.empty());
        EXPECT_NEAR(awayDials.front() - lostAt, c.firstAwayDial, 0.05);
    }
}

// A forgotten Mac leaves no listing times behind: paired again, it is dialled away 3 s after its
// next loss, not kept waiting for a departure from before it was forgotten.
TEST_F(LiveSessionTest, AForgottenMacLeavesNoListingTimesForTheAwayReDial) {
    for (const bool leftFirst : {true, false}) {
        SCOPED_TRACE(leftFirst ? "left the listing, then forgotten" : "forgotten while listed");
        makeLiveClient();
        saveMac();
        std::vector<double> awayDials;
        client->setSavedDial([&](const std::string&, DialReason) { awayDials.push_back(main->now().count()); });
        client->setMacs({row()});
        auto connection = connectListed();
        if (leftFirst) client->setMacs({});
        // The window's order: the session forgets, the list loses the Mac, then the rows follow.
        client->forgetMac("mac-1");
        client->setSavedMacs({});
        client->setMacs({});
        saveMac(); // paired again
        pass(1);
        const double lostAt = main->now().count();
        connection->report(net::ConnectionState::failed, NetworkError::posix(54));
        run();
        ASSERT_TRUE(client->reconnectRecord());
        pass(11);
        ASSERT_FALSE(awayDials.empty());
        EXPECT_NEAR(awayDials.front() - lostAt, 3, 0.05);
    }
}

} // namespace
} // namespace tovi

namespace tovi {
namespace {

struct MacPointerTest : LiveSessionTest {
    std::vector<std::optional<InputPoint>> sprites;
    std::vector<bool> cursors; // present or not, per change

    std::shared_ptr<testing::FakeConnection> streaming() {
        saveMac();
        client->setPointerSink([this](std::optional<InputPoint> p) { sprites.push_back(p); });
        client->setCursorSink([this](const std::optional<CursorImage>& c) { cursors.push_back(c.has_value()); });
        auto connection = connectListed();
        WindowList list;
        list.macName = "Studio";
        list.active = StreamSource::desktop();
        host(*connection, StreamMessageKind::windowList, Wire::encode(list));
        return connection;
    }
    void report(testing::FakeConnection& c, const std::string& json) {
        host(c, StreamMessageKind::macPointer, toBytes(json));
    }
    void keys(int n) {
        for (int i = 0; i < n; ++i) client->sendInput({InputEvent::Key{4, i % 2 == 0, 0}});
        run();
    }
};

TEST_F(MacPointerTest, AReportOlderThanTheInputSentIsIgnoredAndACurrentOneMovesTheSprite) {
    auto connection = streaming();
    keys(12);
    ASSERT_EQ(client->link().inputs(), 12u);
    sprites.clear();
    report(*connection, R"({"x":0.25,"y":0.5,"inside":true,"seen":10})");
    EXPECT_TRUE(sprites.empty());
    report(*connection, R"({"x":0.25,"y":0.5,"inside":true})"); // no count: only before any input
    EXPECT_TRUE(sprites.empty());
    report(*connection, R"({"x":0.25,"y":0.5,"inside":true,"seen":12})");
    ASSERT_FALSE(sprites.empty());
    EXPECT_EQ(sprites.back(), (InputPoint{0.25, 0.5}));
    // Leaving the picture hides the Mac's pointer.
    report(*connection, R"({"inside":false,"seen":12})");
    EXPECT_EQ(sprites.back(), std::nullopt);
}

TEST_F(MacPointerTest, AReportArrivingWhileAPacedMoveWaitsIsIgnored) {
    auto connection = streaming();
    client->sendInput({InputEvent::Pointer{PointerAction::move, 0.1, 0.1}});
    client->sendInput({InputEvent::Pointer{PointerAction::move, 0.2, 0.2}}); // waits 8 ms
    run();
    sprites.clear();
    report(*connection, R"({"x":0.7,"y":0.7,"inside":true,"seen":1})");
    EXPECT_TRUE(sprites.empty());
}

TEST_F(MacPointerTest, TheCursorPictureReachesTheSpriteAndTearDownClearsItButKeepsTheReseedCount) {
    auto connection = streaming();
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    host(*connection, StreamMessageKind::cursorShape,
         CursorShapeBlob::encode(1, 1, 16, 16, Bytes(png.begin(), png.end())));
    ASSERT_TRUE(client->cursorShape());
    EXPECT_EQ(client->cursorShape()->size, QSizeF(16, 16));
    report(*connection, R"({"x":0.25,"y":0.5,"inside":true})");
    EXPECT_EQ(client->pointerFeed().seed().reseeds, 1);
    client->disconnectFromMac();
    run();
    EXPECT_FALSE(client->cursorShape());
    EXPECT_EQ(cursors, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(sprites.back(), std::nullopt);
    const auto after = client->pointerFeed().state();
    EXPECT_EQ(after.reseeds, 1); // the trackpad never misses a re-seed
    EXPECT_FALSE(after.anchor);
    EXPECT_EQ(after.control, PointerPresence::Control::elsewhere);
}

TEST_F(MacPointerTest, AGestureGoesAfterTheWaitingMoveAndOnlyWhenTheHostTakesGestures) {
    auto connection = streaming();
    EXPECT_FALSE(client->sendGesture(TrackpadGestures::Gesture::swipeUp, 3)); // the list named no gestures
    WindowList list;
    list.macName = "Studio";
    list.gestures = 1;
    WindowInfo window;
    window.id = 7;
    list.windows = {window};
    list.active = StreamSource::window(7);
    host(*connection, StreamMessageKind::windowList, Wire::encode(list));
    pass(0.5);
    client->sendInput({InputEvent::Pointer{PointerAction::move, 0.1, 0.1}});
    client->sendInput({InputEvent::Pointer{PointerAction::move, 0.2, 0.2}}); // waits
    run();
    EXPECT_FALSE(client->lastActionAt());
    EXPECT_TRUE(client->sendGesture(TrackpadGestures::Gesture::pinch, 2));
    EXPECT_EQ(client->lastActionAt(), main->now().count()) << "switching to the whole screen is an action";
    run();
    auto kinds = connection->writtenKinds();
    std::erase(kinds, StreamMessageKind::ping);
    // A single window is shown: the whole screen is asked for first; the waiting move precedes the gesture.
    const std::vector<StreamMessageKind> tail(kinds.end() - 4, kinds.end());
    EXPECT_EQ(tail, (std::vector<StreamMessageKind>{StreamMessageKind::input, StreamMessageKind::selectSource,
                                                    StreamMessageKind::input, StreamMessageKind::gesture}));
    EXPECT_EQ(asText(lastPayload(*connection, StreamMessageKind::gesture)), R"({"fingers":2,"gesture":"pinch"})");
}

} // namespace
} // namespace tovi

namespace tovi {
namespace {

TEST_F(MacPointerTest, APictureOfAnotherSizeBringsTheOwnPointerBackToTheMiddle) {
    auto connection = streaming();
    // Nothing of this device's own on the picture: nothing moves.
    client->pointerFrameChanged();
    run();
    EXPECT_EQ(count(*connection, K::input), 0u);

    // The picture's trackpad drives the pointer: a new picture recentres it, on the Mac too.
    client->setOwnPointer(InputPoint{0.2, 0.3}, PointerPresence::Origin::pictureTrackpad);
    client->sendInput({InputEvent::Pointer{PointerAction::move, 0.2, 0.3}});
    pass(0.05);
    sprites.clear();
    client->pointerFrameChanged();
    pass(0.05);
    ASSERT_FALSE(sprites.empty());
    EXPECT_EQ(sprites.back(), (InputPoint{0.5, 0.5}));
    const auto sent = Wire::decode<InputEvent>(lastPayload(*connection, K::input));
    ASSERT_TRUE(sent);
    EXPECT_EQ(*sent, (InputEvent{InputEvent::Pointer{PointerAction::move, 0.5, 0.5}}));
}

} // namespace
} // namespace tovi

namespace tovi {
namespace {

// While annotating only releases reach the Mac, in order, so no button or key stays down there;
// gestures are refused. Off again, everything passes.
TEST_F(MacPointerTest, WhileAnnotatingOnlyReleasesPassAndGesturesAreRefused) {
    auto connection = streaming();
    bool annotating = true;
    client->setAnnotationGate([&annotating] { return annotating; });
    using P = PointerAction;
    const std::vector<std::pair<InputEvent, bool>> cases = {
        {{InputEvent::Pointer{P::leftDown, 0.1, 0.1}}, false},
        {{InputEvent::Pointer{P::move, 0.2, 0.2}}, false},
        {{InputEvent::Pointer{P::leftUp, 0.3, 0.3}}, true},
        {{InputEvent::Pointer{P::rightDown, 0.3, 0.3}}, false},
        {{InputEvent::Pointer{P::rightUp, 0.4, 0.4}}, true},
        {{InputEvent::Scroll{0.5, 0.5, 0, 1}}, false},
        {{InputEvent::Text{"a"}}, false},
        {{InputEvent::Key{4, true, 0}}, false},
        {{InputEvent::Key{4, false, 0}}, true},
        {{InputEvent::ScrollGesture{ScrollPhase::began, 0.5, 0.5}}, false},
        {{InputEvent::ScrollGesture{ScrollPhase::momentumBegan, 0.5, 0.5}}, false},
        {{InputEvent::ScrollGesture{ScrollPhase::ended, 0.5, 0.5}}, true},
        {{InputEvent::ScrollGesture{ScrollPhase::momentumEnded, 0.5, 0.5}}, true},
    };
    std::vector<InputEvent> expected;
    for (const auto& [event, passes] : cases) {
        client->sendInput(event);
        if (passes) expected.push_back(event);
    }
    run();
    auto sentInputs = [&] {
        std::vector<InputEvent> out;
        for (const auto& bytes : connection->written) {
            const auto header = StreamMessage::parseHeader(bytes);
            if (!header || header->kind != StreamMessageKind::input) continue;
            if (auto event = Wire::decode<InputEvent>(ByteView(bytes).subspan(StreamMessage::headerLength)))
                out.push_back(*event);
        }
        return out;
    };
    EXPECT_EQ(sentInputs(), expected);
    EXPECT_FALSE(client->sendGesture(TrackpadGestures::Gesture::pinch, 2));

    // The pencil too: only its lifts pass.
    host(*connection, K::toviPencil, {});
    pass(0.05);
    for (const auto action : {P::move, P::leftDown, P::leftUp, P::rightDown, P::rightUp})
        client->sendPencil(ToviPencilEvent(action, 0.5, 0.5, 0.5, 0, 0));
    run();
    std::vector<PointerAction> pencil;
    for (const auto& bytes : connection->written) {
        const auto header = StreamMessage::parseHeader(bytes);
        if (!header || header->kind != K::toviPencil) continue;
        if (auto sample = Wire::decode<ToviPencilEvent>(ByteView(bytes).subspan(StreamMessage::headerLength)))
            pencil.push_back(sample->action);
    }
    EXPECT_EQ(pencil, (std::vector<PointerAction>{P::leftUp, P::rightUp}));

    annotating = false;
    client->sendInput({InputEvent::Text{"b"}});
    run();
    EXPECT_EQ(sentInputs().size(), expected.size() + 1);
}

} // namespace
} // namespace tovi
