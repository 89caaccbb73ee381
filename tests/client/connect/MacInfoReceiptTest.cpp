/*
 * Checks how a signed description of a Mac is verified and then merged into the saved list. Real
 * keys are generated for each test, so signatures and pins are genuine. A description goes first
 * through check, which compares the signer with the key of the connection's peer, and its verified
 * result is what apply accepts. An empty list from apply means that there is nothing to write.
 */
#include <gtest/gtest.h>

#include "connect/MacInfoReceipt.h"
#include "tovi/core/Base64URL.h"
#include "tovi/host/pairing/MacInfoSigning.h"
#include "tovi/identity/MacID.h"
#include "tovi/identity/RemoteKey.h"
#include "tovi/identity/SPKI.h"

using namespace tovi;

namespace {

// The pin is computed from the key, so key has to stay declared first: members are initialised in
// declaration order.
struct Mac {
    KeyHandle key = *RemoteKey::generate();
    Bytes pin = *SPKI::fingerprint(key);

    MacInfo info(double issuedAt, std::string name = "Studio") const {
        MacInfo out;
        out.v = 1;
        out.macID = MacID::make(pin);
        out.name = std::move(name);
        out.issuedAt = issuedAt;
        out.remoteAccess = true;
        out.remotePort = 7456;
        out.addresses = {{"100.64.0.7", std::nullopt, "vpn", "tailnet"}};
        out.macAddresses = std::vector<std::string>{"a8:20:66:01:02:03"};
        return out;
    }
    SignedMacInfo signedInfo(const MacInfo& info) const { return *MacInfoSigning::sign(info, key); }
    SavedMac saved() const {
        SavedMac mac;
        mac.macID = MacID::make(pin);
        mac.fingerprint = Base64URL::encode(pin);
        mac.name = "Old name";
        mac.addresses = {{"198.51.100.1", std::nullopt, "internet", ""}};
        // The tests' times are placed around this 100: 200 and later are newer than the stored
        // record.
        mac.infoIssuedAt = 100;
        return mac;
    }
};

// Fits only descriptions signed by the same Mac, since the verified value is unwrapped without a
// check.
SignedMacInfo::Verified checked(const Mac& mac, const MacInfo& info) {
    return *MacInfoReceipt::check(mac.signedInfo(info), mac.pin).verified;
}

} // namespace

TEST(MacInfoReceipt, OnlyADescriptionSignedByTheConnectionsPeerCounts) {
    const Mac mac, other;
    const auto signedInfo = mac.signedInfo(mac.info(200));
    const auto good = MacInfoReceipt::check(signedInfo, mac.pin);
    ASSERT_TRUE(good.verified);
    EXPECT_EQ(good.shown, mac.info(200));
    // Two refusals are tried: a connection with no peer key, and one whose peer is another Mac.
    for (const auto& key : {std::optional<Bytes>{}, std::optional<Bytes>{other.pin}}) {
        const auto refused = MacInfoReceipt::check(signedInfo, key);
        EXPECT_EQ(refused.verified, std::nullopt);
        EXPECT_EQ(refused.shown, mac.info(200)); // still shown
    }
    auto forged = signedInfo;
    // The signature is valid for the same description but made with another key, so the forged
    // copy fails even against the right pin.
    forged.sig = other.signedInfo(mac.info(200)).sig;
    EXPECT_EQ(MacInfoReceipt::check(forged, mac.pin).verified, std::nullopt);
}

TEST(MacInfoReceipt, ANewerDescriptionUpdatesTheRecordFieldByFieldAndAnOlderOneChangesNothing) {
    const Mac mac, other;
    // The unrelated Mac comes first, so the update has to find its record by identity and leave
    // index 0 alone.
    const std::vector<SavedMac> list = {other.saved(), mac.saved()};

    const auto applied = MacInfoReceipt::apply(checked(mac, mac.info(200)), "Studio._velnortovi._tcp", list);
    ASSERT_TRUE(applied.saved && applied.list);
    const auto& updated = (*applied.list)[1];
    EXPECT_EQ((*applied.list)[0], list[0]);
    EXPECT_EQ(updated.name, "Studio");
    EXPECT_EQ(updated.remotePort, 7456);
    EXPECT_EQ(updated.addresses, mac.info(200).addresses);
    EXPECT_EQ(updated.macAddresses, mac.info(200).macAddresses);
    EXPECT_EQ(updated.infoIssuedAt, 200);
    EXPECT_EQ(updated.bonjourName, "Studio._velnortovi._tcp");
    // The same description again changes nothing, so nothing is written.
    EXPECT_EQ(MacInfoReceipt::apply(checked(mac, mac.info(200)), "Studio._velnortovi._tcp", *applied.list).list, std::nullopt);

    const auto older = MacInfoReceipt::apply(checked(mac, mac.info(50, "Older")), std::nullopt, *applied.list);
    // The record is still reported as found. A missing list therefore means "unchanged", not
    // "unknown Mac".
    EXPECT_TRUE(older.saved);
    EXPECT_EQ(older.list, std::nullopt);

    // Each field is unusable in its own way: a name with no visible character, a port above 65535,
    // link-local and loopback addresses, and an empty list of hardware addresses. The old values
    // stay, yet the issue time moves on to 300.
    auto unusable = mac.info(300, "\u200B\t");
    unusable.remotePort = 70000;
    unusable.addresses = {{"fe80::1", std::nullopt, "lan", ""}, {"127.0.0.1", std::nullopt, "lan", ""}};
    unusable.macAddresses = std::vector<std::string>{};
    const auto skipped = MacInfoReceipt::apply(checked(mac, unusable), std::nullopt, *applied.list);
    ASSERT_TRUE(skipped.list);
    EXPECT_EQ((*skipped.list)[1].name, "Studio");
    EXPECT_EQ((*skipped.list)[1].remotePort, 7456);
    EXPECT_EQ((*skipped.list)[1].addresses, mac.info(200).addresses);
    EXPECT_EQ((*skipped.list)[1].macAddresses, mac.info(200).macAddresses);
    EXPECT_EQ((*skipped.list)[1].infoIssuedAt, 300);

    auto noAway = mac.info(400);
    noAway.remoteAccess = false;
    noAway.addresses = {{"203.0.113.5", std::nullopt, "internet", ""}};
    // Applied to the first list, not the updated one, so the address that must survive is the
    // original 198.51.100.1.
    EXPECT_EQ((*MacInfoReceipt::apply(checked(mac, noAway), std::nullopt, list).list)[1].addresses, list[1].addresses);
}

TEST(MacInfoReceipt, ARecordWithAnotherPinIsNotTheMacs) {
    const Mac mac, other;
    auto impostor = mac.saved();
    impostor.fingerprint = Base64URL::encode(other.pin); // same macID, another key
    const auto applied = MacInfoReceipt::apply(checked(mac, mac.info(200)), std::nullopt, {impostor});
    EXPECT_FALSE(applied.saved);
    EXPECT_EQ(applied.list, std::nullopt);
}
