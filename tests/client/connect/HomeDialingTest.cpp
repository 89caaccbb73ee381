// The home verdict and the dial it leads to, for each kind of row and saved Mac.

#include <gtest/gtest.h>

#include "connect/HomeDialing.h"
#include "tovi/core/Base64URL.h"

namespace tovi {
namespace {

using DiscoveryPolicy::HomeDial;
using DiscoveryPolicy::HomeDoor;

// A pin is 32 bytes long; the refusal test below uses 31 to break that rule.
const Bytes pin(32, 0xAB);

// The address is link-local and has no scope, so an interface has to be added before a bound dial
// can use it. The row starts without a macID or any interface, and each test adds what its case
// needs.
FoundMac row(HomeDoor door, FoundMac::Route route = FoundMac::Route::network) {
    FoundMac mac;
    mac.name = "Studio";
    mac.route = route;
    mac.door = door;
    mac.endpoint = net::Endpoint{"fe80::1c2:3ff:fe04:506", 7455};
    return mac;
}

// The two flags are optional so that a record with nothing stored can be told from one that stores
// false. The table below expects a pinned dial when both are false.
SavedMac saved(std::optional<bool> newKey = {}, std::optional<bool> revoked = {}) {
    SavedMac mac;
    mac.macID = "MAC1";
    mac.fingerprint = Base64URL::encode(pin);
    mac.name = "Studio";
    mac.revoked = revoked;
    mac.newKey = newKey;
    return mac;
}

// Rules overlap on purpose in some cases: a record both renewed and revoked must give pair, not
// pairAgain, so swapping those two checks fails here. Without a tap, a case that would have to ask
// the user becomes skip.
TEST(HomeDecision, FollowsTheRulesInOrder) {
    struct Case {
        HomeDoor door;
        std::optional<SavedMac> mac;
        bool tap;
        HomeDial verdict;
    };
    const Case cases[] = {
        {HomeDoor::plain, saved(), true, HomeDial::tooOld}, // an old host is refused even when saved
        {HomeDoor::open, std::nullopt, false, HomeDial::open},
        {HomeDoor::pairingRequired, std::nullopt, true, HomeDial::pair},
        {HomeDoor::pairingRequired, std::nullopt, false, HomeDial::skip},
        {HomeDoor::open, saved(true, true), true, HomeDial::pair}, // the new key is checked first
        {HomeDoor::open, saved(true), false, HomeDial::skip},
        {HomeDoor::open, saved({}, true), true, HomeDial::pairAgain},
        {HomeDoor::open, saved({}, true), false, HomeDial::skip},
        {HomeDoor::pairingRequired, saved(false, false), false, HomeDial::pinned},
    };
    for (const auto& c : cases) {
        std::vector<SavedMac> list;
        if (c.mac) list.push_back(*c.mac);
        // The id is passed even when the list is empty, so the cases without a record also cover
        // an id that matches nothing saved.
        EXPECT_EQ(HomeDialing::homeDecision(row(c.door), std::string("MAC1"), c.tap, list), c.verdict);
    }
}

TEST(HomePlan, APinnedRowSeenOnACableDialsTheCableFirst) {
    auto mac = row(HomeDoor::pairingRequired);
    mac.macID = "MAC1";
    mac.wired = net::InterfaceInfo{"enp3s0", 2, net::InterfaceKind::wiredEthernet, false, false};
    const auto plan = HomeDialing::plan(mac, mac.macID, true, {saved()});
    // get_if gives null when the plan is a refusal or an ask, and the assertion stops the test
    // before that null is used.
    const auto* go = std::get_if<HomeDialing::Connect>(&plan);
    ASSERT_TRUE(go);
    EXPECT_EQ(go->endpoint.host, "fe80::1c2:3ff:fe04:506%enp3s0");
    EXPECT_FALSE(go->peerToPeer);
    // The address as listed stays behind as the fallback, in case the attempt bound to enp3s0
    // fails.
    EXPECT_EQ(go->fallback, mac.endpoint);
    EXPECT_EQ(go->trust, DiscoveryPolicy::HomeTrust::saved(pin));
    EXPECT_EQ(go->macID, "MAC1");
    EXPECT_EQ(go->row, (HomeRow{"network:Studio", true, {}, true}));
}

// The row has a cable interface too, yet the direct route wins: the endpoint gets no scope, and
// there is no fallback because the listed address is already the one dialled.
TEST(HomePlan, ADirectRowIsDialledAsListedAndAnOpenDoorUnpinned) {
    auto mac = row(HomeDoor::open, FoundMac::Route::direct);
    mac.wired = net::InterfaceInfo{"enp3s0", 2, net::InterfaceKind::wiredEthernet, false, false};
    const auto plan = HomeDialing::plan(mac, std::nullopt, true, {});
    const auto* go = std::get_if<HomeDialing::Connect>(&plan);
    ASSERT_TRUE(go);
    EXPECT_EQ(go->endpoint, *mac.endpoint);
    EXPECT_TRUE(go->peerToPeer);
    EXPECT_FALSE(go->fallback);
    EXPECT_EQ(go->trust, DiscoveryPolicy::HomeTrust::open());
    EXPECT_FALSE(go->macID);
}

TEST(HomePlan, RefusalsSayWhyOnlyForAnOldHost) {
    auto old = row(HomeDoor::plain);
    const auto tooOld = HomeDialing::plan(old, std::nullopt, true, {});
    EXPECT_EQ(std::get<HomeDialing::Refuse>(tooOld).status,
              "Studio runs an older Velnor Tovi. Update Velnor Tovi on the Mac to connect.");
    auto badPin = saved();
    // This decodes cleanly but is one byte short of a pin. The plan must refuse rather than dial
    // unpinned, and it gives no sentence for the user.
    badPin.fingerprint = Base64URL::encode(Bytes(31, 1));
    auto paired = row(HomeDoor::pairingRequired);
    EXPECT_FALSE(std::get<HomeDialing::Refuse>(HomeDialing::plan(paired, std::string("MAC1"), true, {badPin})).status);
    auto noEndpoint = row(HomeDoor::open);
    // An open door would otherwise be dialled, so the missing address is the sole reason for this
    // refusal.
    noEndpoint.endpoint.reset();
    EXPECT_TRUE(std::holds_alternative<HomeDialing::Refuse>(HomeDialing::plan(noEndpoint, std::nullopt, true, {})));
}

// The two ids are exclusive. A revoked record is asked about again under savedID, while a record
// with a new key is named in replaces, even if it is revoked as well.
TEST(HomePlan, AsksCarryTheSavedMacTheyReplaceOrAskAgainFor) {
    auto mac = row(HomeDoor::pairingRequired);
    const auto again = std::get<HomeDialing::Ask>(HomeDialing::plan(mac, std::string("MAC1"), true, {saved({}, true)}));
    EXPECT_EQ(again.savedID, "MAC1");
    EXPECT_FALSE(again.replaces);
    const auto renewed = std::get<HomeDialing::Ask>(HomeDialing::plan(mac, std::string("MAC1"), true, {saved(true, true)}));
    EXPECT_EQ(renewed.replaces, "MAC1");
    EXPECT_FALSE(renewed.savedID);
    EXPECT_EQ(renewed.label, "Studio");
}

// A row that names a saved Mac shows its nickname (numbered among equal names): the dial's lines
// and an ask's card say the same, while the Bonjour name stays what the network announced.
TEST(HomePlan, TheLinesNameTheMacAsItsRowShowsIt) {
    auto nick = saved();
    nick.nickname = "Office";
    auto other = saved();
    other.macID = "MAC2";
    other.name = "Office";
    other.pairedAt = 1.0; // paired earlier: the first "Office"
    nick.pairedAt = 2.0;
    // Equal names are numbered by pairing time: the Mac paired at 1.0 is plain "Office", and the
    // one paired at 2.0 becomes "Office (2)".
    EXPECT_EQ(HomeDialing::shownName({nick, other}, nick), "Office (2)");
    auto mac = row(HomeDoor::pairingRequired);
    mac.macID = "MAC1";
    // The list holds one "Office" this time, so no number is added.
    const auto go = std::get<HomeDialing::Connect>(HomeDialing::plan(mac, mac.macID, true, {nick}));
    EXPECT_EQ(go.name, "Office");
    EXPECT_EQ(go.bonjourName, "Studio");
    auto renamedAgain = nick;
    renamedAgain.revoked = true;
    EXPECT_EQ(std::get<HomeDialing::Ask>(HomeDialing::plan(mac, mac.macID, true, {renamedAgain})).name, "Office");
    // A row matched by name only shows the row's own name, and so do its lines.
    auto byName = row(HomeDoor::pairingRequired);
    // The row itself has no macID; the id comes in as an argument. The saved Mac supplies the pin
    // but not the shown name.
    EXPECT_EQ(std::get<HomeDialing::Connect>(HomeDialing::plan(byName, std::string("MAC1"), true, {nick})).name, "Studio");
}

// An address is bound by writing the interface after a percent sign, which makes sense for
// link-local addresses alone. Others must come back unchanged or not at all.
TEST(EndpointBuilders, BindALinkLocalAddressToItsInterface) {
    auto mac = row(HomeDoor::open);
    EXPECT_FALSE(HomeDialing::wiredDial(mac));
    const auto plain = HomeDialing::wifiDial(mac);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->via, "the row as listed");
    EXPECT_FALSE(plain->fallback);
    mac.wifi = net::InterfaceInfo{"wlan0", 3, net::InterfaceKind::wifi, false, false};
    const auto wifi = HomeDialing::wifiDial(mac);
    // The text contains a non-breaking hyphen, so an ordinary one in either place would fail the
    // comparison.
    EXPECT_EQ(wifi->via, "wlan0 (Wi\u2011Fi)");
    EXPECT_EQ(wifi->fallback, mac.endpoint);
    EXPECT_EQ(wifi->endpoint.host, "fe80::1c2:3ff:fe04:506%wlan0");
    mac.endpoint = net::Endpoint{"fe80::1%eth9", 7455}; // an old scope is replaced
    EXPECT_EQ(HomeDialing::boundTo(*mac.endpoint, "wlan0")->host, "fe80::1%wlan0");
    mac.endpoint = net::Endpoint{"192.0.2.4", 7455};
    mac.wired = net::InterfaceInfo{"enp3s0", 2, net::InterfaceKind::wiredEthernet, false, false};
    EXPECT_FALSE(HomeDialing::wiredDial(mac)); // a routed address is never rebound
    // The Wi-Fi interface is still set, but an IPv4 address cannot take its scope, so the listed
    // endpoint is dialled as it is.
    EXPECT_EQ(HomeDialing::wifiDial(mac)->endpoint, *mac.endpoint);
    EXPECT_FALSE(HomeDialing::boundTo(net::Endpoint{"2001:db8::1", 1}, "wlan0"));
}

} // namespace
} // namespace tovi
