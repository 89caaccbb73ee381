// Following the best path on virtual time: the session moves by itself when the rows or the path
// change, one delayed check at a time, and a Wi-Fi move that is no longer needed is given up.

#include <gtest/gtest.h>

#include "session/PathFollower.h"
#include "session/PathMover.h"
#include "session/SessionLink.h"
#include "support/ClientFixture.h"
#include "tovi/session/InputEvent.h"
#include "tovi/session/WindowList.h"

namespace tovi::testing {
namespace {

using K = StreamMessageKind;

net::InterfaceInfo wifiLink() { return {"wlan0", 3, net::InterfaceKind::wifi}; }
net::InterfaceInfo cableLink() { return {"eth1", 4, net::InterfaceKind::wiredEthernet}; }

struct PathFollowerTest : ClientFixture {
    std::shared_ptr<FakeConnection> session;

    void SetUp() override {
        ClientFixture::SetUp();
        // A connection runs over the interface its link-local address is scoped to.
        factory->interfaceFor = [](const DialEndpoint& endpoint) -> std::optional<net::NetworkInterface> {
            for (const auto& link : {wifiLink(), cableLink()})
                if (endpoint.host.ends_with("%" + link.name)) return net::NetworkInterface{link.name, link.index, link.kind};
            return std::nullopt;
        };
    }
    static FoundMac row(bool cable, bool wifi = true) {
        FoundMac mac;
        mac.name = "Studio";
        mac.endpoint = net::Endpoint{"fe80::2", 7455};
        if (cable) mac.wired = cableLink();
        if (wifi) mac.wifi = wifiLink();
        return mac;
    }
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
        run();
        session = factory->made.back();
        ready(*session);
        host(*session, K::windowList, windowList("L1"));
        ASSERT_TRUE(client->connected());
    }
    std::size_t made() const { return factory->made.size(); }
    void typeKey(std::uint16_t usage) { client->sendRecord(K::input, InputEvent{InputEvent::Key{usage, true, 0}}); }
    static bool wrote(const FakeConnection& connection, K kind) {
        const auto kinds = connection.writtenKinds();
        return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
    }
};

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
    host(*move, K::windowList, windowList("L1"));
    EXPECT_EQ(client->link().current(), move);
    EXPECT_EQ(client->routeName().toStdString(), "wired");
    EXPECT_TRUE(wrote(*session, K::ping)) << "a fenced hand-over";
    advance(30);
    EXPECT_EQ(made(), 2u) << "on the cable it stays";
}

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

TEST_F(PathFollowerTest, AWifiMoveAfterTheCableFellSilentIsGivenUpWhenTheCableIsListedAgain) {
    connectOver("eth1");
    client->setMacs({row(false)}); // the cable left the listing; the session answered just now
    EXPECT_EQ(made(), 1u);
    advance(1.1); // and then fell silent
    ASSERT_EQ(made(), 2u);
    auto move = factory->made.back();
    typeKey(31);
    client->setMacs({row(true)});
    EXPECT_FALSE(client->mover().moving());
    EXPECT_TRUE(move->cancelled);
    EXPECT_EQ(client->link().current(), session);
    EXPECT_TRUE(wrote(*session, K::input)) << "the hold ended on the cable session";
}

} // namespace
} // namespace tovi::testing
