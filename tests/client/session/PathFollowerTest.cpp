// Following the best path on virtual time: the session moves by itself when the rows or the path
// change, one delayed check at a time, and a Wi-Fi move that is no longer needed is given up.

#include <gtest/gtest.h>

#include "session/PathFollower.h"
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

// The names here are the ones used as scopes in the tests' addresses. The direct link has the same
// kind as wlan0, so the kind alone does not tell those two apart.
net::InterfaceInfo wifiLink() { return {"wlan0", 3, net::InterfaceKind::wifi}; }
net::InterfaceInfo cableLink() { return {"eth1", 4, net::InterfaceKind::wiredEthernet}; }
net::InterfaceInfo directLink() { return {"awdl0", 9, net::InterfaceKind::wifi}; }

struct PathFollowerTest : ClientFixture {
    // The connection the test starts on. It stays here after a move, so a test can check what was
    // or was not written to the old connection.
    std::shared_ptr<FakeConnection> session;

    void SetUp() override {
        // The base has to run first: the next statement reaches into the factory.
        ClientFixture::SetUp();
        // A connection runs over the interface its link-local address is scoped to.
        factory->interfaceFor = [](const DialEndpoint& endpoint) -> std::optional<net::NetworkInterface> {
            // Matches on the scope at the end of the address: "fe80::2%eth1" ends in "%eth1" and
            // gives eth1, index 4, wired. An address without a scope, as in a listed row, matches
            // none and gets no interface.
            for (const auto& link : {wifiLink(), cableLink(), directLink()})
                if (endpoint.host.ends_with("%" + link.name)) return net::NetworkInterface{link.name, link.index, link.kind};
            return std::nullopt;
        };
    }
    // One discovered Mac, listed on the cable, on Wi-Fi, on both or, with both flags false, on
    // neither. The endpoint carries no scope, so a dial to "%eth1" or "%wlan0" shows which
    // interface was chosen.
    static FoundMac row(bool cable, bool wifi = true) {
        FoundMac mac;
        mac.name = "Studio";
        mac.endpoint = net::Endpoint{"fe80::2", 7455};
        if (cable) mac.wired = cableLink();
        if (wifi) mac.wifi = wifiLink();
        return mac;
    }
    // The launch ID is what varies between tests: a move whose list repeats the session's "L1" can
    // land, while a different one counts as another Mac.
    static Bytes windowList(const std::string& launchID) {
        WindowList list;
        list.macName = "Studio";
        list.launchID = launchID;
        return Wire::encode(list);
    }
    // A session over `interface`, listed by its host (launch "L1").
    void connectOver(const std::string& interface) {
        ASSERT_TRUE(client->connect(net::Endpoint{"fe80::2%" + interface, 7455}, "Studio", false, std::nullopt,
                                    std::nullopt, DiscoveryPolicy::HomeTrust::saved(Bytes(32, 1)),
                                    HomeRow{"network:Studio", false, {}, true}));
        // Lets the queued dial happen, so that the factory's last connection below is the new one.
        run();
        session = factory->made.back();
        ready(*session);
        host(*session, K::windowList, windowList("L1"));
        ASSERT_TRUE(client->connected());
    }
    // Counts every connection the factory has made, cancelled ones included. A session opened by
    // connectOver is the first, so 2 means one move was dialled; an adopted away session does not
    // come from the factory and counts from 0.
    std::size_t made() const { return factory->made.size(); }
    // Sent through the client and not through a connection, so the key is subject to any hold a
    // move puts on input.
    void typeKey(std::uint16_t usage) { client->sendRecord(K::input, InputEvent{InputEvent::Key{usage, true, 0}}); }
    static bool wrote(const FakeConnection& connection, K kind) {
        const auto kinds = connection.writtenKinds();
        return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
    }
};

// The delay runs from the first listing on the cable. The rows repeated after one second do not
// restart it: nothing is dialled at 1.9 seconds and the move is there at 2.1, where a restarted
// delay would have lasted until 3.
TEST_F(PathFollowerTest, AWifiSessionMovesOntoTheCableTwoSecondsAfterTheMacIsListedThere) {
    connectOver("wlan0");
    EXPECT_EQ(client->routeName().toStdString(), "wifi");
    client->setMacs({row(false)});
    advance(10);
    EXPECT_EQ(made(), 1u) << "on Wi-Fi without a cable the session stays";

    client->setMacs({row(true)}); // listed on the cable from now on
    advance(1);
    client->setMacs({row(true)}); // the rows again: the pending check is replaced, not added
    EXPECT_EQ(made(), 1u);
    advance(0.9);
    EXPECT_EQ(made(), 1u);
    advance(0.2);
    ASSERT_EQ(made(), 2u) << "exactly one move";
    auto move = factory->made.back();
    EXPECT_EQ(move->endpoint.host, "fe80::2%eth1");
    ASSERT_TRUE(client->mover().moving());
    EXPECT_EQ(client->mover().moving()->kind, MoveKind::toCable);

    ready(*move);
    // Becoming ready is followed by the window list with the session's own launch ID, and the
    // checks below see the new connection as the current one.
    host(*move, K::windowList, windowList("L1"));
    EXPECT_EQ(client->link().current(), move);
    EXPECT_EQ(client->routeName().toStdString(), "wired");
    EXPECT_TRUE(wrote(*session, K::ping)) << "a fenced hand-over";
    advance(30);
    EXPECT_EQ(made(), 2u) << "on the cable it stays";
}

// Here the old path is known to be gone, so there is no delay and no fence: the move is dialled
// without any virtual time passing, and input typed meanwhile waits for the new connection.
TEST_F(PathFollowerTest, TheCablesLinkGoingDownMovesTheSessionToWifiAtOnceWithEverythingHeld) {
    connectOver("eth1");
    client->setMacs({row(true)});
    EXPECT_EQ(made(), 1u);
    // The device's path: the cable's interface is gone, Wi-Fi is up.
    client->pathFollower().pathChanged(net::Path{true, {wifiLink()}, {}});
    ASSERT_EQ(made(), 2u);
    auto move = factory->made.back();
    EXPECT_EQ(move->endpoint.host, "fe80::2%wlan0");
    EXPECT_EQ(client->mover().moving()->kind, MoveKind::toWifi);
    // The count is taken before typing, so the comparison shows that the key did not go out on the
    // dying connection, whatever had been written to it earlier.
    const auto before = session->written.size();
    typeKey(30);
    EXPECT_EQ(session->written.size(), before) << "held from the start of the move";

    ready(*move);
    host(*move, K::windowList, windowList("L1"));
    EXPECT_EQ(client->link().current(), move);
    EXPECT_TRUE(session->cancelled) << "an immediate hand-over";
    EXPECT_FALSE(wrote(*session, K::ping));
    EXPECT_TRUE(wrote(*move, K::input)) << "the held key goes out on Wi-Fi";
    EXPECT_EQ(client->routeName().toStdString(), "wifi");
}

TEST_F(PathFollowerTest, ACableSessionThatStartsWaitingMovesToWifiAtOnce) {
    connectOver("eth1");
    client->setMacs({row(true)});
    EXPECT_EQ(made(), 1u);
    // The connection reports waiting, not failed, and the rows still list the cable. The
    // connection's own report is therefore enough to start the move.
    session->report(net::ConnectionState::waiting, NetworkError::posix(ENETDOWN));
    run();
    ASSERT_EQ(made(), 2u);
    EXPECT_EQ(client->mover().moving()->kind, MoveKind::toWifi);
    EXPECT_TRUE(client->connected());
}

TEST_F(PathFollowerTest, AWifiMoveAfterTheCableFellSilentIsGivenUpWhenTheCableIsListedAgain) {
    connectOver("eth1");
    client->setMacs({row(false)}); // the cable left the listing; the session answered just now
    // Leaving the listing is not enough by itself while the session has just answered; the move
    // waits until silence confirms the loss, which is the case 1.1 seconds later.
    EXPECT_EQ(made(), 1u);
    advance(1.1); // and then fell silent
    ASSERT_EQ(made(), 2u);
    auto move = factory->made.back();
    typeKey(31);
    // The cable returns before the Wi-Fi connection is ready, so the move is cancelled. The key
    // typed during it has to be released on the cable session, or it would be lost.
    client->setMacs({row(true)});
    EXPECT_FALSE(client->mover().moving());
    EXPECT_TRUE(move->cancelled);
    EXPECT_EQ(client->link().current(), session);
    EXPECT_TRUE(wrote(*session, K::input)) << "the hold ended on the cable session";
}


TEST_F(PathFollowerTest, ALostCableSessionIsRescuedOverTheCableAtOnceWithEverythingHeld) {
    connectOver("eth1");
    client->setMacs({row(true)});
    // A failed connection would normally end the session. Because the Mac is still listed, the
    // follower dials again and the client goes on reporting itself connected.
    session->report(net::ConnectionState::failed, NetworkError::posix(ECONNRESET));
    run();
    EXPECT_TRUE(client->connected()) << "carried on, not ended";
    ASSERT_EQ(made(), 2u);
    auto rescue = factory->made.back();
    EXPECT_EQ(rescue->endpoint.host, "fe80::2%eth1");
    // Marks that there is no old session to fall back on or to fence. It is cleared again once the
    // rescue has landed, as the last line checks.
    EXPECT_TRUE(client->mover().record().sessionDead);
    typeKey(40);
    // The key is typed before the rescue is ready and must not be written to it early; it goes out
    // after the hand-over.
    EXPECT_FALSE(wrote(*rescue, K::input));
    ready(*rescue);
    host(*rescue, K::windowList, windowList("L1"));
    EXPECT_EQ(client->link().current(), rescue);
    EXPECT_FALSE(wrote(*session, K::ping)) << "a rescue hands over at once";
    EXPECT_TRUE(wrote(*rescue, K::input)) << "the held key goes out on the new connection";
    EXPECT_FALSE(client->mover().record().sessionDead);
}

TEST_F(PathFollowerTest, ARescueThatDoesNotLandEndsTheSessionAndAGoodbyeIsNeverRescued) {
    connectOver("eth1");
    client->setMacs({row(true)});
    session->report(net::ConnectionState::failed, NetworkError::posix(ECONNRESET));
    run();
    ASSERT_EQ(made(), 2u);
    // A rescue gets two attempts here. The first is replaced after 2.6 seconds, during which the
    // client still counts as connected, and only when the second has had its 5 seconds too does
    // the session end.
    advance(2.6); // not ready: the row as listed is tried in its place
    ASSERT_EQ(made(), 3u);
    EXPECT_TRUE(client->connected());
    advance(5); // and never becomes ready either
    EXPECT_FALSE(client->connected());

    connectOver("eth1");
    client->setMacs({row(true)});
    Goodbye notice;
    notice.reason = "quit";
    // The failure that follows is the same as in the first half. Only this notice differs, and it
    // turns a loss that would be rescued into an ending that is accepted.
    host(*session, K::goodbye, Wire::encode(notice));
    const auto before = made();
    session->report(net::ConnectionState::failed, NetworkError::posix(ECONNRESET));
    run();
    EXPECT_EQ(made(), before) << "nothing dialled";
    EXPECT_FALSE(client->connected());
}

TEST_F(PathFollowerTest, ADirectSessionMovesOntoTheNetworkOncePerListingAndNeverWhereItWasRefused) {
    ASSERT_TRUE(client->connect(net::Endpoint{"fe80::2%awdl0", 7455}, "Studio", true, std::nullopt, std::nullopt,
                                DiscoveryPolicy::HomeTrust::saved(Bytes(32, 1)), HomeRow{"direct:Studio", false, {}, true}));
    run();
    session = factory->made.back();
    ready(*session);
    host(*session, K::windowList, windowList("L1"));
    ASSERT_TRUE(client->connectedDirectly());

    // Neither interface is named, so the move can only dial the address as it is listed, which is
    // why the endpoint below has no scope.
    client->setMacs({row(false, false)}); // listed on the network from now on
    advance(1.9);
    EXPECT_EQ(made(), 1u);
    advance(0.2);
    ASSERT_EQ(made(), 2u);
    auto move = factory->made.back();
    EXPECT_EQ(move->endpoint.host, "fe80::2");
    EXPECT_EQ(client->mover().moving()->kind, MoveKind::fromDirect);
    ::testing::internal::CaptureStdout();
    ready(*move);
    // The session's own host sent "L1". A different launch ID at the same name means another Mac
    // answered, so the move is refused and the direct session stays.
    host(*move, K::windowList, windowList("L9"));
    const auto printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("move to the network refused: Studio on the network is another Mac"), std::string::npos)
        << printed;
    advance(60);
    // Neither time nor the same row reported again lifts the refusal; it holds for as long as the
    // row stays listed.
    client->setMacs({row(false, false)});
    advance(5);
    EXPECT_EQ(made(), 2u) << "never again for the refused listing";

    // An empty listing ends the refused one. The row that follows counts as new, gets its own
    // delay of two seconds and may be tried again.
    client->setMacs({});
    client->setMacs({row(false, false)}); // it left and came back: a new listing
    advance(2.1);
    ASSERT_EQ(made(), 3u);
    move = factory->made.back();
    ready(*move);
    host(*move, K::windowList, windowList("L1"));
    EXPECT_EQ(client->link().current(), move);
    EXPECT_FALSE(client->connectedDirectly());
    EXPECT_TRUE(client->session()->route.isHome());
}

// --- An away session coming home.

struct HomeFollowerTest : PathFollowerTest {
    // The key, its fingerprint and the Mac ID are each derived from the one before, so these
    // members must stay in this order: they are initialised as declared.
    KeyHandle macKey = *RemoteKey::generate();
    Bytes pin = *SPKI::fingerprint(macKey);
    std::string macID = MacID::make(pin);
    std::shared_ptr<FakeConnection> away = std::make_shared<FakeConnection>();

    // Signs with the same key every time, so descriptions differ only in issuedAt and a refusal
    // can come from the age alone.
    Bytes described(double issuedAt) {
        MacInfo info;
        info.v = 1;
        info.macID = macID;
        info.name = "Studio";
        info.issuedAt = issuedAt;
        return Wire::encode(*MacInfoSigning::sign(info, macKey));
    }
    FoundMac homeRow() {
        auto mac = row(false);
        // Ties the row to the away session: this is the ID derived from the key that the away
        // connection presented.
        mac.macID = macID;
        mac.door = DiscoveryPolicy::HomeDoor::pairingRequired;
        return mac;
    }
    // The away dial's winner over a VPN, adopted and listed; the Mac described itself at 2000.
    void adoptAway(DialReason why = DialReason::tap, bool revoked = false) {
        // The Mac is saved before the session is adopted, with the fingerprint that the
        // connection's metadata repeats below, so both name the same key.
        SavedMac saved;
        saved.macID = macID;
        saved.fingerprint = Base64URL::encode(pin);
        saved.name = "Studio";
        if (revoked) saved.revoked = true;
        client->setSavedMacs({saved});
        // This connection was not made by the factory, so the test gives it its queue and TLS
        // metadata by hand.
        away->queue = network.get();
        away->metadata = TLSMetadata{std::nullopt, {}, pin, 0x0304};
        Session session;
        session.route = SessionRoute{RemoteRoute{RemoteRoute::Kind::vpn, "Office"}};
        session.macID = macID;
        session.why = why;
        client->adopt(away, session, "Studio");
        run();
        EXPECT_EQ(away->writtenKinds().front(), K::hello);
        host(*away, K::windowList, windowList("L1"));
        ASSERT_TRUE(client->connected());
        // Sent last, after the session counts as connected. It sets the time, 2000, that a
        // description received at home is measured against.
        host(*away, K::macInfo, described(2000));
    }
};

TEST_F(HomeFollowerTest, AnAwaySessionMovesHomeTwoSecondsIntoTheListingWithAFreshDescription) {
    adoptAway();
    EXPECT_EQ(client->mover().record().homeInfo.latest, 2000.0);
    client->setMacs({homeRow()});
    advance(1.9);
    EXPECT_TRUE(factory->made.empty());
    advance(0.2);
    ASSERT_EQ(made(), 1u);
    auto move = factory->made.back();
    EXPECT_EQ(client->mover().moving()->kind, MoveKind::fromRemote);
    ready(*move);
    host(*move, K::windowList, windowList("L1"));
    EXPECT_TRUE(client->mover().moving()) << "the same launch alone is not enough at home";
    // At home two things are needed: the launch ID of the session and a signed description that is
    // not older than the one already held. 2001 against 2000 meets the second and completes the
    // move.
    host(*move, K::macInfo, described(2001));
    EXPECT_EQ(client->link().current(), move);
    ASSERT_TRUE(client->session());
    EXPECT_TRUE(client->session()->route.isHome());
    EXPECT_TRUE(wrote(*away, K::ping)) << "a fenced hand-over";
}

TEST_F(HomeFollowerTest, ADescriptionOlderThanTheAwaySessionsIsRefusedAndTheRowIsNotTriedAgain) {
    adoptAway();
    client->setMacs({homeRow()});
    advance(2.1);
    ASSERT_EQ(made(), 1u);
    auto move = factory->made.back();
    ready(*move);
    host(*move, K::windowList, windowList("L1"));
    ::testing::internal::CaptureStdout();
    // The key and the launch ID are both right; only the time is wrong, 1999 against 2000. An old
    // description could have been kept and repeated, so it does not prove that this Mac is
    // answering now.
    host(*move, K::macInfo, described(1999));
    const auto printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("remote: move home refused: the home door's kind 18 is not this Mac's, or older than "
                           "this session's"),
              std::string::npos)
        << printed;
    EXPECT_EQ(client->link().current(), away);
    advance(120);
    // The unchanged row is reported again and given more than the two seconds a new listing would
    // need, and still nothing is dialled.
    client->setMacs({homeRow()});
    advance(5);
    EXPECT_EQ(made(), 1u) << "the refused row is skipped while it stays listed";
}

TEST_F(HomeFollowerTest, NoMoveHomeForAConnectRemotelySessionOrARevokedMac) {
    // Each pair has a single reason to stay away: the first session was opened by connecting
    // remotely to a Mac that is not revoked, the second by a tap to one that is.
    for (const auto& [why, revoked] : {std::pair{DialReason::connectRemotely, false}, std::pair{DialReason::tap, true}}) {
        // A fresh client and a fresh away connection for each pass, so the second pair is not
        // judged with anything left from the first.
        makeClient();
        away = std::make_shared<FakeConnection>();
        adoptAway(why, revoked);
        client->setMacs({homeRow()});
        // Far beyond the two seconds after which an ordinary away session would have dialled, so
        // the empty list means no move and not a late one.
        advance(30);
        EXPECT_TRUE(factory->made.empty());
    }
}

} // namespace
} // namespace tovi::testing
