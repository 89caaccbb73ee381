/*
 * Checks how browse results and saved Macs become the rows a user sees, and which word and door
 * each row gets. Every test builds an input by hand and passes it to the row functions, with the
 * time given as a number, so neither the network nor a clock is involved. A saved Mac is
 * recognised by a tag made from its recognition key, or more weakly by its Bonjour name. Rows that
 * promise pairing over a cable are also handed to the dial builder, because the two have to agree.
 */
#include <gtest/gtest.h>

#include "connect/HomeDialing.h"
#include "connect/MacRows.h"
#include "tovi/core/Base64URL.h"
#include "tovi/pairing/RecognitionTag.h"

using namespace tovi;
using DiscoveryPolicy::HomeDoor;
using DiscoveryPolicy::Method;
using DiscoveryPolicy::RowWord;
using K = net::InterfaceKind;

namespace {

const Bytes keyA(32, 0xA1), keyB(32, 0xB2);

dnssd::BrowseResult result(std::string name, std::vector<net::InterfaceInfo> interfaces,
                           std::optional<std::vector<HomeDoorTXT::TXTEntry>> txt) {
    return {std::move(name), "_velnortovi._tcp", "local", {"10.0.0.2", 7455}, std::move(interfaces), std::move(txt)};
}
// The same, also resolved at an IPv6 link-local address on `link`.
dnssd::BrowseResult alsoLinkLocal(dnssd::BrowseResult found, const std::string& link) {
    // The scope in the text names the link the address was seen on, and that is what ties it to
    // one interface.
    found.linkLocal.push_back(net::Endpoint{"fe80::2%" + link, 7455});
    return found;
}
// A missing value leaves its entry out altogether, which is how the table gets a host that
// announces no door.
std::vector<HomeDoorTXT::TXTEntry> txt(std::optional<std::string> tag, std::optional<std::string> door) {
    std::vector<HomeDoorTXT::TXTEntry> out;
    if (tag) out.push_back({"r", *tag});
    if (door) out.push_back({"p", *door});
    return out;
}
// The second argument is fixed at six bytes of 3, so the same key gives the same tag on each call
// and the tests can announce it.
std::string tagFor(const Bytes& key) { return *RecognitionTag::make(key, Bytes(6, 3)); }

// The records share one fingerprint, so the tests tell them apart by id, recognition key, Bonjour
// name and pairing time.
SavedMac saved(std::string id, const Bytes& key, std::string bonjour, double pairedAt) {
    SavedMac mac;
    mac.macID = std::move(id);
    mac.fingerprint = Base64URL::encode(Bytes(32, 9));
    mac.name = bonjour;
    mac.recognitionKey = Base64URL::encode(key);
    mac.bonjourName = std::move(bonjour);
    mac.pairedAt = pairedAt;
    return mac;
}

const net::InterfaceInfo wifi{"wlan0", 3, K::wifi, false};
const net::InterfaceInfo usb{"usb0", 4, K::wiredEthernet, true};
// Wired like usb0, but with the flag that usb0 sets left false. The table uses the pair to show
// that being wired is not enough for a cable.
const net::InterfaceInfo veth{"veth0", 5, K::wiredEthernet, false};
const net::InterfaceInfo awdl{"awdl0", 6, K::wifi, false};
const Bytes linkLocal{0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

// Starts with no earlier sightings, so each call stands for a first look at the network at the
// given time.
MacRows::Output run(MacRows::Input in, double now = 10) {
    in.now = now;
    return MacRows::recompute(in, {});
}

} // namespace

// "Desk" is seen by both browsers and gives one network row. "Both" was seen on Wi-Fi as well as
// peer to peer, so the nearby browser alone does not earn it a direct row.
TEST(MacRows, OneNetworkRowForBothBrowsersAndDirectRowsOnlyFromPurePeerToPeer) {
    MacRows::Input in;
    in.networkResults = {result("Desk", {wifi}, txt(std::nullopt, "0"))};
    in.nearbyResults = {result("Desk", {awdl}, txt(std::nullopt, "0")), result("Air", {awdl}, txt(std::nullopt, "0")),
                        result("Both", {awdl, wifi}, txt(std::nullopt, "0"))};
    const auto out = run(in);
    ASSERT_EQ(out.macs.size(), 2u);
    EXPECT_EQ(out.macs[0].id(), "network:Desk");
    EXPECT_EQ(out.macs[1].id(), "direct:Air");
    EXPECT_EQ(out.macs[1].method, Method::direct);
    EXPECT_EQ(out.sightings.directSince.at("Air"), 10);
}

// The cases vary the announced tag and door, the saved record, the interfaces and this computer's
// own addresses. Close neighbours differ in one of these, so a failing case points to the rule
// that broke.
TEST(MacRows, HomeWordTable) {
    SavedMac a = saved("MACA", keyA, "Desk", 1);
    // The same Mac with a new key must be paired again, which is why a cable matters for it even
    // though its tag is recognised.
    SavedMac fresh = a;
    fresh.newKey = true;
    struct Case {
        const char* what;
        std::vector<SavedMac> saved;
        dnssd::BrowseResult row;
        std::vector<DiscoveryPolicy::OwnAddress> own;
        RowWord word;
        HomeDoor door;
    };
    // Both links carry nothing but a link-local address, so the veth case is turned down for the
    // kind of link and not for its addresses.
    const std::vector<DiscoveryPolicy::OwnAddress> cable{{"usb0", linkLocal}, {"veth0", linkLocal}};
    const Case cases[] = {
        {"no door key", {a}, result("Desk", {wifi}, txt(tagFor(keyA), std::nullopt)), {}, RowWord::of(RowWord::Kind::updateOrrel), HomeDoor::plain},
        {"unknown, open", {}, result("Desk", {wifi}, txt(tagFor(keyB), "0")), {}, RowWord::of(RowWord::Kind::openDoor), HomeDoor::open},
        {"unknown tag, saved by that name", {a}, result("Desk", {wifi}, txt(tagFor(keyB), "0")), {},
         RowWord::of(RowWord::Kind::notPaired), HomeDoor::pairingRequired},
        {"unknown, closed", {}, result("Desk", {wifi}, txt(tagFor(keyB), "1")), {}, RowWord::of(RowWord::Kind::notPaired), HomeDoor::pairingRequired},
        {"new key over a USB cable", {fresh}, alsoLinkLocal(result("Desk", {usb}, txt(tagFor(keyA), "1")), "usb0"), cable,
         RowWord::of(RowWord::Kind::pairsOverCable), HomeDoor::pairingRequired},
        // No address a dial could bind to the cable: the row cannot promise it.
        {"new key over a USB cable, IPv4 only", {fresh}, result("Desk", {usb}, txt(tagFor(keyA), "1")), cable,
         RowWord::of(RowWord::Kind::notPaired), HomeDoor::pairingRequired},
        {"new key over a USB cable, link-local on Wi-Fi", {fresh},
         alsoLinkLocal(result("Desk", {usb}, txt(tagFor(keyA), "1")), "wlan0"), cable,
         RowWord::of(RowWord::Kind::notPaired), HomeDoor::pairingRequired},
        // Seen on Wi-Fi too, whose address came first: the cable's own is still dialled.
        {"new key on Wi-Fi and a USB cable", {fresh},
         alsoLinkLocal(alsoLinkLocal(result("Desk", {wifi, usb}, txt(tagFor(keyA), "1")), "wlan0"), "usb0"), cable,
         RowWord::of(RowWord::Kind::pairsOverCable), HomeDoor::pairingRequired},
        {"unknown over a USB cable", {}, alsoLinkLocal(result("Desk", {usb}, txt(tagFor(keyB), "1")), "usb0"), cable,
         RowWord::of(RowWord::Kind::pairsOverCable), HomeDoor::pairingRequired},
        // A router on that link gave it an address: a wired network, not the cable.
        {"unknown over a USB link with a routable address", {},
         alsoLinkLocal(result("Desk", {usb}, txt(tagFor(keyB), "1")), "usb0"),
         {{"usb0", linkLocal}, {"usb0", Bytes{192, 168, 2, 9}}}, RowWord::of(RowWord::Kind::notPaired),
         HomeDoor::pairingRequired},
        {"new key over Wi-Fi", {fresh}, result("Desk", {wifi}, txt(tagFor(keyA), "1")), cable, RowWord::of(RowWord::Kind::notPaired), HomeDoor::pairingRequired},
        {"new key over a link-local veth", {fresh}, result("Desk", {veth}, txt(tagFor(keyA), "1")), cable,
         RowWord::of(RowWord::Kind::notPaired), HomeDoor::pairingRequired},
        {"saved, wired", {a}, result("Desk", {wifi, veth}, txt(tagFor(keyA), "1")), {}, RowWord::via(Method::wired), HomeDoor::pairingRequired},
        {"saved, no usable interface", {a}, result("Desk", {}, txt(tagFor(keyA), "1")), {}, RowWord::via(std::nullopt), HomeDoor::pairingRequired},
    };
    for (const auto& c : cases) {
        MacRows::Input in;
        in.savedMacs = c.saved;
        in.networkResults = {c.row};
        in.own = c.own;
        const auto out = run(in, 1);
        ASSERT_FALSE(out.macs.empty()) << c.what;
        EXPECT_EQ(out.macs[0].homeWord, c.word) << c.what;
        EXPECT_EQ(out.macs[0].door, c.door) << c.what;
        // The word is a promise about the dial, so the row must also give an endpoint bound to
        // usb0. That holds even when the Wi-Fi address was found first.
        if (c.word == RowWord::of(RowWord::Kind::pairsOverCable)) {
            const auto dial = HomeDialing::wiredDial(out.macs[0]);
            ASSERT_TRUE(dial) << c.what << ": a row that pairs over the cable dials it";
            EXPECT_EQ(dial->endpoint.host, "fe80::2%usb0");
        }
    }
}

TEST(MacRows, TagsNamesAwayRowsAndTheSeenOverTLSMark) {
    SavedMac a = saved("MACA", keyA, "Desk", 1);
    SavedMac b = saved("MACB", keyB, "Lab", 2);
    // Two saved Macs are called "Lab". This one was paired at 0 and the other at 2, so the name
    // alone has to be settled by time.
    SavedMac olderLab = saved("MACC", Bytes(32, 0xC3), "Lab", 0);
    MacRows::Input in;
    in.savedMacs = {a, b, olderLab};
    in.networkResults = {result("Desk", {wifi}, txt(tagFor(keyA), "1")), result("Lab", {wifi}, txt(std::nullopt, "1"))};
    in.searchingSince = 0;

    // The saved Macs have their rows from the first moment of the search, before any answer.
    const auto first = run(in, 0);
    ASSERT_EQ(first.macs.size(), 4u);
    EXPECT_EQ(first.macs[0].macID, "MACA");
    EXPECT_TRUE(first.macs[0].carriesTag);
    EXPECT_EQ(first.macs[1].macID, std::nullopt);
    EXPECT_EQ(first.macs[1].savedByName, "MACB") << "the most recently used Mac of that name";
    ASSERT_TRUE(first.savedMacs);
    // A matching tag sets the mark. A match by name alone leaves it unset, since another Mac could
    // announce the same name.
    EXPECT_EQ((*first.savedMacs)[0].homeTLS, true);
    EXPECT_EQ((*first.savedMacs)[1].homeTLS, std::nullopt);

    const auto later = run(in, 3);
    std::vector<std::string> ids;
    for (const auto& row : later.macs) ids.push_back(row.id());
    // The tagged Mac has no away row; one matched only by name still has.
    EXPECT_EQ(ids, (std::vector<std::string>{"network:Desk", "network:Lab", "remote:MACB", "remote:MACC"}));
    // MACB was paired after MACC, so it is the second "Lab" and gets the number.
    EXPECT_EQ(later.macs[2].name, "Lab (2)");
    EXPECT_EQ(later.macs[2].homeWord, RowWord::via(std::nullopt));

    // Before the browser answers, every saved Mac is an away row.
    in.networkResults.clear();
    std::vector<std::string> awayIDs;
    for (const auto& row : run(in, 0).macs) awayIDs.push_back(row.id());
    // With no network row left, the tagged Mac gets an away row too, making three. The list is
    // compared in order, so a change in sorting also fails here.
    EXPECT_EQ(awayIDs, (std::vector<std::string>{"remote:MACB", "remote:MACC", "remote:MACA"}));

    // Two of the four rows are away rows and drop out, leaving each network row's id with the
    // macID it was recognised as.
    const auto home = MacRows::homeRows(later.macs);
    ASSERT_EQ(home.size(), 2u);
    EXPECT_EQ(home[0], (std::pair<std::string, std::optional<std::string>>{"network:Desk", "MACA"}));

    // The browser results are still empty from the step above, so the three rows are the three
    // saved Macs.
    in.localNetworkDenied = true;
    EXPECT_EQ(run(in, 0.5).macs.size(), 3u) << "a denied permission lists the away rows too";
}

TEST(MacRows, OwnAddressesAndIPv4Networks) {
    const std::vector<net::InterfaceAddress> snapshot{{"lo", {127, 0, 0, 1}, 8, true, true},
                                                      {"eth0", {10, 0, 0, 5}, 24, true, false},
                                                      {"eth1", {10, 1, 0, 5}, 16, false, false},
                                                      {"eth0", linkLocal, 64, true, false}};
    const auto own = MacRows::ownAddresses(snapshot);
    EXPECT_EQ(own.size(), 3u);
    const auto networks = MacRows::localIPv4Networks(snapshot);
    ASSERT_EQ(networks.size(), 1u);
    EXPECT_EQ(networks[0].address, (Bytes{10, 0, 0, 5}));
    EXPECT_EQ(networks[0].prefix, 24);
}
