// Path moves on virtual time: the move connection greets before it starts, the probe proves the
// same running host within 5.0 s, and the hand-over keeps every message exactly once, in order,
// whether it is fenced (nonce ping on the old connection, 3.0 s at most) or immediate.

#include <gtest/gtest.h>

#include "tovi/session/FetchMenu.h"
#include "session/PathMover.h"
#include "session/SessionLink.h"
#include "support/ClientFixture.h"
#include "tovi/core/Base64URL.h"
#include "tovi/host/pairing/MacInfoSigning.h"
#include "tovi/identity/MacID.h"
#include "tovi/identity/SPKI.h"
#include "tovi/session/InputEvent.h"
#include "tovi/session/WindowList.h"

namespace tovi::testing {
namespace {

using K = StreamMessageKind;

// Each list holds the one window 7, so a session that showed window 7 can ask for it again after a
// move. launchID is what the probe compares with the session's host, and active is the source the
// host says it is showing.
WindowList listOf(std::optional<std::string> launchID, StreamSource active = StreamSource::none()) {
    WindowList list;
    list.macName = "Studio";
    list.launchID = std::move(launchID);
    list.windows = {WindowInfo{}};
    list.windows[0].id = 7;
    list.active = std::move(active);
    return list;
}

// The message must hold at least a full header; a shorter one would put the start of the range
// past its end.
Bytes payloadOf(const Bytes& message) { return Bytes(message.begin() + StreamMessage::headerLength, message.end()); }

// The kinds written after position `from`.
std::vector<K> kindsFrom(const FakeConnection& connection, std::size_t from) {
    // A position past the last message is clamped to the end and gives an empty result instead of
    // an iterator outside the vector.
    auto kinds = connection.writtenKinds();
    return std::vector<K>(kinds.begin() + static_cast<std::ptrdiff_t>(std::min(from, kinds.size())), kinds.end());
}

// Helpers for one session and its moves, used in the order connectSession(), startMove(), prove().
// Two clocks are stepped by hand: advance() drives the probe and fence limits, while
// network->advance() is stepped as well where a test waits for the old connection to close or for
// link measuring pings.
struct PathMoverTest : ClientFixture {
    std::shared_ptr<FakeConnection> old;

    // A connected session whose host runs launch "L1".
    void connectSession(StreamSource active = StreamSource::none()) {
        // The session counts as connected once the host's window list has arrived, and that list
        // also fixes "L1" as the launch that later moves must prove.
        old = dial();
        ready(*old);
        host(*old, K::windowList, Wire::encode(listOf("L1", active)));
        ASSERT_TRUE(client->connected());
    }
    // Returns the connection the move has just made, which is the last one from the factory, still
    // not ready. run() comes first so that the work queued by startMove() is done. Without a
    // fallback endpoint, a move that is not ready in time has nowhere else to turn.
    std::shared_ptr<FakeConnection> startMove(MoveKind kind) {
        EXPECT_TRUE(client->mover().startMove(net::Endpoint{"10.0.0.2", 7455}, kind, std::nullopt));
        run();
        return factory->made.back();
    }
    // The move connection becomes ready and its host lists its windows.
    void prove(FakeConnection& move, std::optional<std::string> launchID = "L1") {
        // Ready alone proves nothing: the window list carries the launch ID that completes the
        // probe. Passing anything but "L1" makes the host look like another launch, and the move
        // is refused.
        ready(move);
        host(move, K::windowList, Wire::encode(listOf(std::move(launchID))));
    }
    // Goes through the client's ordinary sending path, so the link decides whether the key is
    // written at once or held. The usage is cut to 16 bits, so tests keep to small numbers.
    void typeKey(std::uint32_t usage) {
        client->sendRecord(K::input, InputEvent{InputEvent::Key{static_cast<std::uint16_t>(usage), true, 0}});
    }
    // The usages of the key events written on a connection, in order.
    static std::vector<std::uint32_t> keys(const FakeConnection& connection) {
        // Every written message must have a readable header, since the parsed header is used
        // unchecked. Other kinds, input that does not decode and input events other than keys are
        // skipped, so the result shows key order alone.
        std::vector<std::uint32_t> usages;
        for (const auto& message : connection.written) {
            if (StreamMessage::parseHeader(message)->kind != K::input) continue;
            auto event = Wire::decode<InputEvent>(payloadOf(message));
            if (auto* key = event ? std::get_if<InputEvent::Key>(&event->value) : nullptr) usages.push_back(key->hidUsage);
        }
        return usages;
    }
    // Takes the last ping written, which is the fence's only as long as no later ping has gone out
    // on the same connection.
    static Bytes pingNonce(const FakeConnection& connection) { return lastPayload(connection, K::ping); }
};

// ready() is not called here on purpose: the hello must already be the first message written while
// the connection is still coming up.
TEST_F(PathMoverTest, AMoveConnectionGreetsBeforeItStartsAndUsesNoPeerToPeer) {
    connectSession();
    auto move = startMove(MoveKind::toCable);
    ASSERT_FALSE(move->written.empty());
    EXPECT_EQ(move->writtenKinds().front(), K::hello);
    EXPECT_TRUE(move->started);
    EXPECT_FALSE(move->parameters.peerToPeer);
    ASSERT_TRUE(client->mover().moving());
    EXPECT_EQ(client->mover().moving()->kind, MoveKind::toCable);
}

// Keys 4 and 5 belong to the old connection, 6 and 7 are held behind the fence, and 8 is typed
// after it has gone. Comparing the keys on both connections shows a lost, doubled or reordered one
// at once.
TEST_F(PathMoverTest, AFencedCableMoveSendsEverythingAfterThePongInOrderExactlyOnce) {
    connectSession();
    Viewport viewport;
    viewport.width = 800;
    viewport.height = 600;
    client->sendViewport(viewport);
    typeKey(4); // before the move: on the old connection
    auto move = startMove(MoveKind::toCable);
    typeKey(5); // while probing: still the old connection's
    prove(*move);
    EXPECT_FALSE(client->mover().moving());
    EXPECT_EQ(client->link().current(), move);

    // The pong must carry these same 8 bytes back. Because the ping is the last message on the old
    // connection, its pong shows that the host has read everything sent there earlier, keys 4 and
    // 5 included.
    const auto nonce = pingNonce(*old);
    ASSERT_EQ(nonce.size(), 8u);
    EXPECT_EQ(old->writtenKinds().back(), K::ping) << "the ping follows everything sent there before";
    // The move connection already carries its greeting, so this count marks where the session's
    // own messages will begin.
    const auto greeted = move->written.size();
    typeKey(6);
    typeKey(7);
    EXPECT_EQ(move->written.size(), greeted) << "nothing reaches the new connection before the pong";

    host(*old, K::pong, Bytes(8, 0xEE)); // another nonce: the fence stands
    EXPECT_EQ(move->written.size(), greeted);
    host(*old, K::pong, nonce);
    EXPECT_EQ(keys(*old), (std::vector<std::uint32_t>{4, 5}));
    EXPECT_EQ(keys(*move), (std::vector<std::uint32_t>{6, 7}));
    // The viewport and the menu fetch take the first two places after the greeting, so the held
    // keys 6 and 7 come after both.
    const auto after = kindsFrom(*move, greeted);
    ASSERT_GE(after.size(), 2u);
    EXPECT_EQ(after[0], K::viewport) << "the new connection first learns the viewport";
    EXPECT_EQ(after[1], K::fetchMenu) << "then the menus are fetched again";
    EXPECT_EQ(Wire::decode<Viewport>(lastPayload(*move, K::viewport))->width, 800);

    typeKey(8); // the link is clear again: straight to the new connection
    EXPECT_EQ(keys(*move), (std::vector<std::uint32_t>{6, 7, 8}));
    EXPECT_FALSE(old->cancelled);
    // Both clocks go 0.6 s forward, past the half second for which the old connection is kept. It
    // was still open just before, so the release of the fence does not itself close it.
    advance(0.6);
    network->advance(Seconds(0.6));
    run();
    EXPECT_TRUE(old->cancelled) << "the old connection closes half a second after the link is clear";
    EXPECT_TRUE(client->connected());
}

// The first fetch, on connecting, takes token 40 and the one after the move takes 41 from the same
// source. That keeps tokens distinct across connections, so an answer cannot be matched to the
// wrong fetch.
TEST_F(PathMoverTest, TheMenusFetchedAgainAfterAMoveTakeTheSharedMenuToken) {
    struct CountingMenus : MenuFeature {
        std::int64_t next = 40;
        int replaced = 0;
        // Each call uses up a token, so the number seen on the wire also tells how many were taken
        // before it.
        std::optional<std::int64_t> takeToken() override { return next++; }
        void connectionReplaced() override { ++replaced; }
    };
    auto counting = std::make_shared<CountingMenus>();
    // Has to be set before makeClient(), since the client built there is the one that must draw
    // its tokens from it.
    menus = counting;
    makeClient();
    connectSession();
    EXPECT_EQ(Wire::decode<FetchMenu>(lastPayload(*old, K::fetchMenu))->token, 40);
    auto move = startMove(MoveKind::toCable);
    prove(*move);
    host(*old, K::pong, pingNonce(*old));
    // Counted once for the hand-over; the session's first connection does not count as a
    // replacement.
    EXPECT_EQ(counting->replaced, 1);
    const auto fetch = Wire::decode<FetchMenu>(lastPayload(*move, K::fetchMenu));
    ASSERT_TRUE(fetch);
    EXPECT_EQ(fetch->token, 41) << "a token of its own counter could match an open submenu fetch";
}

// The fence goes up in prove(), at the hand-over. At 2.9 s key 9 is still held; at 3.1 s the 3.0 s
// limit has passed and it is written although no pong came.
TEST_F(PathMoverTest, AWithheldPongReleasesTheFenceAfterThreeSeconds) {
    connectSession();
    auto move = startMove(MoveKind::toCable);
    prove(*move);
    typeKey(9);
    advance(2.9);
    EXPECT_TRUE(keys(*move).empty());
    advance(0.2);
    EXPECT_EQ(keys(*move), (std::vector<std::uint32_t>{9}));
}

// An ended connection can no longer deliver a pong, so its end releases the fence without waiting
// for the limit. By then the link's current connection is the new one, which is why the session
// outlives the old one.
TEST_F(PathMoverTest, TheOldConnectionEndingReleasesItsFenceWithoutEndingTheSession) {
    connectSession();
    auto move = startMove(MoveKind::toCable);
    prove(*move);
    typeKey(3);
    old->cancel();
    run();
    EXPECT_EQ(keys(*move), (std::vector<std::uint32_t>{3}));
    EXPECT_TRUE(client->connected());
}

// The probe reads the stream before the session does, so whatever it reads must be kept and
// dispatched at the hand-over. Otherwise a state report that arrives ahead of the window list
// would be lost.
TEST_F(PathMoverTest, TheHostsFirstMessagesOnTheMoveConnectionAreDispatchedBeforeItsReaderStarts) {
    connectSession();
    auto move = startMove(MoveKind::toCable);
    ready(*move);
    host(*move, K::toviInputState, {0}); // read by the probe and kept
    WindowList moved = listOf("L1");
    moved.macName = "Studio after the move";
    host(*move, K::windowList, Wire::encode(moved));
    EXPECT_EQ(client->macName().toStdString(), "Studio after the move");
    EXPECT_FALSE(client->hostAllowsRemoteInput()) << "the kept state report was dispatched";
    // A pending receive on the connection shows that reading goes on after the probe; the second
    // list below then reaches the client through it.
    ASSERT_FALSE(move->receives.empty()) << "the session's reader takes over the stream";
    WindowList later = listOf("L1");
    later.macName = "Studio, read by the session";
    host(*move, K::windowList, Wire::encode(later));
    EXPECT_EQ(client->macName().toStdString(), "Studio, read by the session");
}

// A move to Wi-Fi does not wait for the old connection, so it holds input from its start and sends
// it on the new connection after the proof. A cable move, by contrast, keeps using the old
// connection until the hand-over.
TEST_F(PathMoverTest, AnImmediateWifiMoveHoldsEverythingAndSelectsTheShownWindowAgain) {
    connectSession(StreamSource::window(7));
    FoundMac row;
    row.name = "Studio";
    row.endpoint = net::Endpoint{"10.0.1.2", 7455};
    ASSERT_TRUE(client->mover().moveToWifi(row));
    run();
    auto move = factory->made.back();
    typeKey(10); // held from the start of the move
    // Counted after key 10 was typed, so an unchanged count after the proof means that the
    // hand-over wrote nothing at all on the old connection, not even a ping.
    const auto oldWritten = old->written.size();
    prove(*move);
    EXPECT_EQ(old->written.size(), oldWritten) << "no fence ping for an immediate hand-over";
    EXPECT_TRUE(old->cancelled);
    EXPECT_EQ(keys(*move), (std::vector<std::uint32_t>{10}));
    // The kept list (nothing shown on the new connection) asks for the window shown before.
    const auto selected = Wire::decode<StreamSource>(lastPayload(*move, K::selectSource));
    // The session showed window 7, but the new connection's list reports no active source. The
    // client therefore has to send the selection itself, or the picture would not come back.
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->windowID(), std::optional<std::uint32_t>(7));

    // The link is measured on the new connection: its pings go there.
    const auto pings = [](const FakeConnection& c) {
        const auto kinds = c.writtenKinds();
        return std::count(kinds.begin(), kinds.end(), K::ping);
    };
    // Pings are compared before and after, so those already written during the hand-over do not
    // count. Within 0.6 s of network time at least two more must appear.
    const auto before = pings(*move);
    network->advance(Seconds(0.6));
    run();
    EXPECT_GE(pings(*move), before + 2);
}

// Each kind of move gets a host with launch "L2" where the session knows "L1". The refusal must
// leave the old connection current, and the printed text depends on the kind: both path moves
// share one wording, a move from a direct connection has its own.
TEST_F(PathMoverTest, ARefusedMoveLeavesTheSessionOnItsConnectionWithThePathsText) {
    struct Case {
        MoveKind kind;
        std::string text;
    };
    const std::vector<Case> cases = {
        {MoveKind::toCable, "path: move refused: Studio there is another Mac, or another launch of Velnor Tovi"},
        {MoveKind::toWifi, "path: move refused: Studio there is another Mac, or another launch of Velnor Tovi"},
        {MoveKind::fromDirect, "move to the network refused: Studio on the network is another Mac"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        connectSession();
        // Two different times, so that the checks below can tell which listing a refusal was
        // recorded against: a cable refusal copies 40.0 from upListing, one from a direct
        // connection copies 41.0 from networkListing.
        client->mover().record().upListing = 40.0;
        client->mover().record().networkListing = 41.0;
        auto move = startMove(c.kind);
        ::testing::internal::CaptureStdout();
        prove(*move, "L2");
        const auto printed = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find(c.text), std::string::npos) << printed;
        EXPECT_TRUE(move->cancelled);
        EXPECT_EQ(client->link().current(), old);
        EXPECT_FALSE(client->mover().moving());
        if (c.kind == MoveKind::toCable) {
            EXPECT_EQ(client->mover().record().refusedCable, std::optional<double>(40.0));
        }
        if (c.kind == MoveKind::fromDirect) {
            EXPECT_EQ(client->mover().record().refusedListing, std::optional<double>(41.0));
        }
        // Matters most for the move to Wi-Fi, which holds input from its start: after the refusal
        // the hold must be gone and the key must go straight to the old connection.
        typeKey(1);
        EXPECT_EQ(keys(*old).back(), 1u) << "nothing is held after a refusal";
        // Ends this session so that the next case can dial a new one with the same client.
        client->disconnectFromMac();
        run();
    }
}

// The 5.0 s limit covers the whole probe, and being ready does not stop it: at 4.9 s the move
// still runs, at 5.1 s it is cancelled. The old connection stays current all along, so the session
// loses nothing.
TEST_F(PathMoverTest, NoWindowListWithinFiveSecondsEndsTheMoveAndCountsACableFailure) {
    connectSession();
    client->mover().record().upListing = 30.0;
    auto move = startMove(MoveKind::toCable);
    ready(*move); // ready in time, so the 2.5 s cable check passes
    advance(4.9);
    EXPECT_TRUE(client->mover().moving());
    advance(0.2);
    EXPECT_TRUE(move->cancelled);
    EXPECT_FALSE(client->mover().moving());
    // The failure is counted against the wired listing set above, so a later listing of the cable
    // can start from zero.
    ASSERT_TRUE(client->mover().record().failedUps);
    EXPECT_EQ(client->mover().record().failedUps->count, 1);
    EXPECT_EQ(client->link().current(), old);
    EXPECT_TRUE(client->connected());
}

// The connection never becomes ready, so the shorter cable check ends the move at 2.5 s, well
// before the 5.0 s limit. It is recorded as a failure of listing 30.0, just like a probe that runs
// out of time.
TEST_F(PathMoverTest, ACableMoveNotReadyAfterTwoAndAHalfSecondsIsGivenUp) {
    connectSession();
    client->mover().record().upListing = 30.0;
    auto move = startMove(MoveKind::toCable);
    advance(2.6);
    EXPECT_TRUE(move->cancelled);
    ASSERT_TRUE(client->mover().record().failedUps);
    EXPECT_EQ(client->mover().record().failedUps->listing, 30.0);
}

TEST_F(PathMoverTest, AMoveWithAFallbackTurnsToItWhenNotReadyInTime) {
    connectSession();
    // The last argument is the fallback endpoint. When the first address is not ready in time, a
    // second connection is made to it within the same call's move, and moving() then reports that
    // one.
    ASSERT_TRUE(client->mover().startMove(net::Endpoint{"10.0.0.2", 7455}, MoveKind::fromDirect,
                                          net::Endpoint{"10.0.1.2", 7455}));
    run();
    auto first = factory->made.back();
    advance(2.6);
    EXPECT_TRUE(first->cancelled);
    auto second = factory->made.back();
    ASSERT_NE(first, second);
    EXPECT_EQ(second->endpoint.host, "10.0.1.2");
    EXPECT_EQ(client->mover().moving()->connection, second);
    advance(2.5); // the first move's 5.0 s deadline finds the move replaced
    EXPECT_FALSE(second->cancelled);
}

// The body "{}" is not a readable goodbye, yet it still counts as a refusal of listing 50.0. The
// connection is left open with a receive pending, so the goodbye alone does not tear the probe
// down.
TEST_F(PathMoverTest, AGoodbyeDuringTheProbeIsARefusalAndTheProbeReadsOn) {
    connectSession();
    client->mover().record().upListing = 50.0;
    auto move = startMove(MoveKind::toCable);
    ready(*move);
    ::testing::internal::CaptureStdout();
    host(*move, K::goodbye, toBytes("{}"));
    const auto printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("path: move refused: Studio on the cable said goodbye (unreadable)"), std::string::npos)
        << printed;
    EXPECT_EQ(client->mover().record().refusedCable, std::optional<double>(50.0));
    EXPECT_FALSE(move->cancelled);
    EXPECT_FALSE(move->receives.empty());
}

// Two moves are started so that both kinds of leftover exist at once: the old connection waits
// behind the first move's fence while the second move's connection is still probing. Abandoning
// has to cancel both.
TEST_F(PathMoverTest, AbandoningAMoveCancelsItsConnectionAndEveryFencedOne) {
    connectSession();
    auto move = startMove(MoveKind::toCable);
    prove(*move);
    auto next = startMove(MoveKind::toCable);
    client->mover().abandonMove();
    run();
    EXPECT_TRUE(next->cancelled);
    EXPECT_TRUE(old->cancelled) << "the fenced old connection is handed back and cancelled";
    EXPECT_FALSE(client->mover().moving());
}

// Only the fence's pong counts on the fenced old connection: its file-browser answers and its
// state would be taken for the new connection's.
TEST_F(PathMoverTest, TheFencedOldConnectionOnlyAnswersTheFence) {
    // Notes each call, even for an answer that does not decode, so that "{}" is enough to show
    // whether a message got through.
    struct Files : SideChannelFeature {
        std::vector<std::string> seen;
        void fileBrowser(const std::optional<ToviFileBrowserResponse>& response) override {
            seen.push_back(response ? "response" : "unreadable");
        }
    };
    auto files = std::make_shared<Files>();
    // The earlier client goes first, because its successor is given the same queues, connection
    // factory and settings file.
    client.reset();
    // Rebuilt with a file browser that records what reaches it.
    SessionEnvironment environment;
    environment.main = main;
    environment.network = network;
    environment.connections = factory;
    environment.identity = std::make_shared<DeviceIdentity>(std::make_shared<MemoryKeyStore>());
    environment.settingsFile = settingsFile;
    environment.wallClock = [] { return 1000.0; };
    environment.mediaClock = [] { return 50.0; };
    environment.features.sideChannels = files;
    client = std::make_unique<StreamClient>(std::move(environment));

    connectSession();
    auto move = startMove(MoveKind::toCable);
    prove(*move);
    host(*old, K::toviFileBrowser, toBytes("{}")); // an answer the host sent before the move
    host(*old, K::toviInputState, {0});            // superseded state
    // Nothing recorded and remote input still allowed: both messages from the fenced connection
    // were dropped. The same file-browser message on the new connection is then recorded once, so
    // the drop depends on the connection and not on the message.
    EXPECT_TRUE(files->seen.empty());
    EXPECT_TRUE(client->hostAllowsRemoteInput());
    host(*move, K::toviFileBrowser, toBytes("{}")); // the new connection's reach the browser
    EXPECT_EQ(files->seen.size(), 1u);
}

// --- A move home.

struct HomeMoveTest : PathMoverTest {
    // Members are initialised in the order they are declared, and each of these is computed from
    // the one before: the key gives the fingerprint, the fingerprint gives the Mac's ID.
    KeyHandle macKey = *RemoteKey::generate();
    Bytes pin = *SPKI::fingerprint(macKey);
    std::string macID = MacID::make(pin);

    // With another key the ID is derived from that key too, so the description is consistent in
    // itself and can fail only because it is not the saved Mac's.
    SignedMacInfo described(double issuedAt, const KeyHandle* key = nullptr) {
        MacInfo info;
        info.v = 1;
        info.macID = key ? MacID::make(*SPKI::fingerprint(*key)) : macID;
        info.name = "Studio";
        info.issuedAt = issuedAt;
        return *MacInfoSigning::sign(info, key ? *key : macKey);
    }
    std::vector<SavedMac> saved() const {
        SavedMac mac;
        mac.macID = macID;
        mac.fingerprint = Base64URL::encode(pin);
        mac.name = "Studio";
        return {mac};
    }
    // Connects an away session to the saved Mac and then starts its move home. The latest
    // description time of 2000.0 must be in the record before moveHome(), as it is the floor the
    // home door's description is measured against.
    void startHome() {
        client->setSavedMacs(saved());
        ASSERT_TRUE(client->connect(net::Endpoint{"127.0.0.1", 7455}, "Studio", false, macID, std::nullopt,
                                    DiscoveryPolicy::HomeTrust::saved(pin), HomeRow{"address", false, {}, true}));
        run();
        old = factory->made.back();
        ready(*old);
        host(*old, K::windowList, Wire::encode(listOf("L1")));
        client->mover().record().homeInfo.latest = 2000.0;
        FoundMac row;
        row.name = "Studio (home)";
        row.endpoint = net::Endpoint{"10.0.0.2", 7455};
        client->setMacs({row}); // listed: its refusal is kept while it stays listed
        client->mover().moveHome(row, 60.0, DiscoveryPolicy::HomeTrust::saved(pin));
        run();
    }
};

// A description passes only if it decodes, is signed by the saved Mac's key and is no older than
// the floor. The floor itself is allowed: issued at 2000 with floor 2000 passes, 1999 does not.
// Without a floor nothing passes.
TEST_F(HomeMoveTest, TheProofOfAMoveHomeChecksTheDescription) {
    auto other = *RemoteKey::generate();
    struct Case {
        const char* what;
        std::optional<SignedMacInfo> info;
        std::optional<double> floor;
        bool passes;
    };
    const std::vector<Case> cases = {
        {"fresh and the saved Mac's", described(2000.0), 2000.0, true},
        {"a second older than the floor", described(1999.0), 2000.0, false},
        {"no floor: nothing verified on the away session", described(2000.0), std::nullopt, false},
        {"another Mac's key", described(2000.0, &other), 2000.0, false},
        {"nothing that decodes", std::nullopt, 2000.0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathMover::homeInfoChecks(c.info, macID, saved(), c.floor), c.passes) << c.what;
    // Same contents as the passing case, but with the signature made over an issue time of 1000,
    // so only the signature check can turn it down.
    auto tampered = described(2000.0);
    tampered.sig = described(1000.0).sig;
    EXPECT_FALSE(PathMover::homeInfoChecks(tampered, macID, saved(), 2000.0));
}

// The window list names the right launch, which would complete a cable move, but here the move
// stays open. The description that follows was issued at 1999.0, one second under the floor of
// 2000.0, so the move is refused and its connection cancelled.
TEST_F(HomeMoveTest, AWindowListAloneDoesNotHandOverAndAStaleDescriptionIsRefused) {
    startHome();
    auto move = factory->made.back();
    prove(*move);
    EXPECT_TRUE(client->mover().moving()) << "a move home waits for the signed description";
    EXPECT_FALSE(move->cancelled);
    ::testing::internal::CaptureStdout();
    host(*move, K::macInfo, Wire::encode(described(1999.0)));
    const auto printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("remote: move home refused: the home door's kind 18 is not this Mac's, or older than "
                           "this session's"),
              std::string::npos)
        << printed;
    EXPECT_TRUE(move->cancelled);
    // The refusal is kept under the row's key, "network:" followed by its name, and apart from the
    // failure count, which drives the back-off.
    EXPECT_EQ(client->mover().record().homeMoveRows.refused.count("network:Studio (home)"), 1u);
    EXPECT_FALSE(client->mover().record().failedHomeMoves) << "a refused row is not a failed move";
}

// A wrong launch ID settles the matter as soon as the window list arrives; no signed description
// is sent here, and the move does not wait for one.
TEST_F(HomeMoveTest, AnotherLaunchIsRefusedWithTheHomeText) {
    startHome();
    auto move = factory->made.back();
    ::testing::internal::CaptureStdout();
    prove(*move, "L9");
    const auto printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("remote: move home refused: Studio on the network is another launch of Velnor Tovi, or "
                           "another Mac"),
              std::string::npos)
        << printed;
    EXPECT_TRUE(move->cancelled);
}

} // namespace
} // namespace tovi::testing
