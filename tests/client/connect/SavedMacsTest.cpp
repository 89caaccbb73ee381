/*
 * Checks the rules for lists of saved Macs with no store or settings file behind them: reading and
 * writing their JSON text, naming, ordering, flagging, filtering, and merging a new pairing into a
 * list. Records come from savedMac, whose three arguments set identity, name and pairing date, and
 * the helpers below turn one into text that a test can damage by hand. Reading gives the records
 * it could keep plus a flag that is false when anything was wrong; the flagging functions give an
 * empty optional when nothing changed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "connect/SavedMacs.h"
#include "support/SavedMacSample.h"

using namespace tovi;
using sample::savedMac;

namespace {

// The optional is dereferenced unchecked, so mac has to be encodable: a NaN date makes encode
// return nothing.
std::string stored(const SavedMac& mac) { return *SavedMacs::encode({mac}); }
// One record's JSON text, for building stored texts by hand.
std::string record(const SavedMac& mac) {
    const auto text = stored(mac);
    // A list of one is encoded as the record between two brackets with no space around it, so
    // dropping the first and last character leaves the bare object.
    return text.substr(1, text.size() - 2);
}
std::string withField(const SavedMac& mac, const std::string& key, const nlohmann::json& value) {
    auto json = nlohmann::json::parse(record(mac));
    // A discarded value is the marker for leaving the key out; null would not do, as it would
    // write the key with a null value.
    if (value.is_discarded()) {
        json.erase(key);
    } else {
        json[key] = value;
    }
    return json.dump();
}
std::vector<std::string> names(const std::vector<SavedMac>& list) {
    std::vector<std::string> out;
    for (const auto& mac : list) out.push_back(mac.name);
    return out;
}

} // namespace

TEST(SavedMacsRead, EachRecordStandsAlone) {
    const auto a = savedMac(1, "A", 10), b = savedMac(2, "B", 20), c = savedMac(3, "C", 30);
    auto impostor = savedMac(4, "D");
    impostor.macID = a.macID; // not the fingerprint's
    const std::string A = record(a), B = record(b), C = record(c);
    // No closing bracket here. Cutting five more characters takes C's closing brace with it, so B
    // is the last complete record.
    const std::string cut = "[" + A + "," + B + "," + C;
    struct Case {
        std::string name;
        std::string text;
        std::vector<std::string> kept;
        bool whole;
    } cases[] = {
        {"good", "[" + A + "," + B + "]", {"A", "B"}, true},
        {"empty", " [ ] ", {}, true},
        {"one record broken in the middle", "[" + A + ",{\"macID\":" + "," + C + "]", {"A", "C"}, false},
        {"required key missing", "[" + A + "," + withField(b, "fingerprint", nlohmann::json::value_t::discarded) + "," + C + "]", {"A", "C"}, false},
        {"text for a number", "[" + withField(a, "remotePort", "7455") + "," + B + "]", {"B"}, false},
        {"number for a flag", "[" + withField(a, "homeTLS", 1) + "," + B + "]", {"B"}, false},
        {"not a group id", "[" + A + "," + withField(b, "groupID", "nope") + "]", {"A"}, false},
        {"macID not the fingerprint's", "[" + A + "," + record(impostor) + "," + C + "]", {"A", "C"}, false},
        {"a record that is not an object", "[" + A + ",17,\"x\",null," + B + "]", {"A", "B"}, false},
        {"cut off inside the last record", cut.substr(0, cut.size() - 5), {"A", "B"}, false},
        {"cut off after a comma", "[" + A + ",", {"A"}, false},
        {"an empty place", "[" + A + ",," + B + "]", {"A", "B"}, false},
        {"trailing text", "[" + A + "] x", {"A"}, false},
        {"not an array", "{\"macID\":1}", {}, false},
        {"nothing", "", {}, false},
    };
    for (const auto& c : cases) {
        const auto read = SavedMacs::read(c.text);
        EXPECT_EQ(names(read.macs), c.kept) << c.name;
        EXPECT_EQ(read.whole, c.whole) << c.name;
    }
}

// A damaged store whose every retry would scan to its end (an open string, then thousands of
// places a record could begin) reads in linear time: the records before the damage are kept.
// Read element by element from every such place, this text took minutes.
TEST(SavedMacsRead, ALongDamagedTextReadsInLinearTime) {
    const auto a = savedMac(1, "A", 10);
    // The second record opens a string that never closes. The loop adds two bytes at a time up to
    // 600,000, which makes nearly 300,000 places that look like the start of a record but lie
    // inside that string.
    std::string text = "[" + record(a) + ",{\"name\":\"";
    while (text.size() < 600'000) text += ",{";
    const auto read = SavedMacs::read(text);
    EXPECT_EQ(names(read.macs), std::vector<std::string>{"A"});
    EXPECT_FALSE(read.whole);
}

TEST(SavedMacsRead, IllFormedUTF8IsReplacedNotRefused) {
    auto a = savedMac(1, "Studio");
    const std::string text = "[" + record(a) + "]";
    std::string damaged = text;
    // \xff never occurs in UTF-8, \xc3 is a lead byte without its continuation, and \xed\xa0\x80
    // spells a surrogate. Each bad byte becomes one U+FFFD, five in all, and the u after \xc3 must
    // survive.
    damaged.replace(damaged.find("Studio"), 6, "St\xff\xc3udio\xed\xa0\x80");
    const auto read = SavedMacs::read(damaged);
    ASSERT_EQ(read.macs.size(), 1u);
    EXPECT_EQ(read.macs[0].name, "St\uFFFD\uFFFDudio\uFFFD\uFFFD\uFFFD");
    // The record is kept, yet replaced bytes count as damage; SavedMacStore then keeps the
    // original value under a backup key.
    EXPECT_FALSE(read.whole);

    a.nickname = "Office\xfe";
    const auto encoded = SavedMacs::encode({a});
    ASSERT_TRUE(encoded);
    EXPECT_EQ(SavedMacs::decode(*encoded)[0].nickname, "Office\uFFFD");
}

TEST(SavedMacsEncode, RoundTripsWithSortedKeysAndNoNullsAndFailsOnlyOnANumberWithoutJSON) {
    auto full = savedMac(1, "Studio", 1'700'000'000.123456);
    full.typedAddresses = std::vector<MacAddress>{{"host.lan", 7000, "lan", "typed"}};
    full.addresses = {{"100.64.0.1", std::nullopt, "vpn", "tailnet"}};
    full.infoIssuedAt = 1'700'000'100.5;
    full.lastConnectedAt = 1'700'000'200.25;
    full.method = std::string(SavedMac::methodCable);
    full.homeTLS = false;
    full.groupID = Uuid::random();
    full.macAddresses = std::vector<std::string>{"aa:bb:cc:dd:ee:ff"};
    const auto bare = savedMac(2, "Mini");
    const auto text = SavedMacs::encode({full, bare});
    ASSERT_TRUE(text);
    const auto read = SavedMacs::read(*text);
    EXPECT_TRUE(read.whole);
    EXPECT_EQ(read.macs, (std::vector<SavedMac>{full, bare}));

    const auto json = nlohmann::json::parse(*text);
    // Both searches run over the raw text, values included, so no sample value may contain a space
    // or the word null.
    EXPECT_EQ(text->find(' '), std::string::npos);
    EXPECT_EQ(text->find("null"), std::string::npos);
    EXPECT_FALSE(json[1].contains("nickname"));
    EXPECT_EQ(json[0]["homeTLS"], false); // absent and false stay apart
    std::string previous;
    for (const auto& [key, value] : json[0].items()) {
        EXPECT_LT(previous, key);
        previous = key;
    }

    auto broken = bare;
    // JSON has no NaN. One such date empties the whole result, although full is fine on its own,
    // instead of giving a list that quietly lacks a record.
    broken.pairedAt = std::nan("");
    EXPECT_EQ(SavedMacs::encode({full, broken}), std::nullopt);
}

TEST(SavedMacsNames, DuplicateNamesAreNumberedInPairingOrderAndNicknamesCountApart) {
    auto first = savedMac(1, "Studio", 36000), second = savedMac(2, "Studio", 39600);
    // The list is passed newest first, yet the date decides: 36000 comes before 39600, so first
    // stays Studio and second gets the number.
    EXPECT_EQ(SavedMacs::displayNames({second, first}),
              (std::map<std::string, std::string>{{first.macID, "Studio"}, {second.macID, "Studio (2)"}}));
    first.nickname = "Office";
    EXPECT_EQ(SavedMacs::displayNames({second, first})[second.macID], "Studio");

    const auto a = savedMac(1, "Studio", 1), b = savedMac(2, "Mini", 2), c = savedMac(3, "Studio", 3);
    // With dates 1, 2 and 3, newest first alone would give Studio, Mini, Studio. The two Studios
    // have to stay together instead: c, then a, then b.
    EXPECT_EQ(names(SavedMacs::remoteOrder({b, c, a})), (std::vector<std::string>{"Studio", "Studio", "Mini"}));
    EXPECT_EQ(SavedMacs::remoteOrder({b, c, a})[0].macID, c.macID);
}

TEST(SavedMacsFlags, MarkOnlyWhatChanges) {
    const auto a = savedMac(1, "A"), b = savedMac(2, "B");
    const auto revoked = SavedMacs::revoking(a.macID, {a, b});
    ASSERT_TRUE(revoked);
    EXPECT_EQ((*revoked)[0].revoked, true);
    EXPECT_EQ((*revoked)[1].revoked, std::nullopt);
    // An empty result means nothing to do, for a Mac already marked as for an ID not in the list.
    // SavedMacStore::updateSavedMacs takes the same empty result as no change.
    EXPECT_EQ(SavedMacs::revoking(a.macID, *revoked), std::nullopt);
    EXPECT_EQ(SavedMacs::revoking("NOTSAVED", {a}), std::nullopt);
    EXPECT_EQ((*SavedMacs::markingNewKey(b.macID, {a, b}))[1].newKey, true);
    const auto seen = SavedMacs::seenOverTLS({a.macID}, {a, b});
    ASSERT_TRUE(seen);
    EXPECT_EQ(SavedMacs::seenOverTLS({a.macID}, *seen), std::nullopt);
}

TEST(SavedMacsFiltered, DropsScopedLinkLocalAndLoopbackHostsByTheirLowerCaseForm) {
    const auto address = [](std::string host) { return MacAddress{std::move(host), std::nullopt, "lan", ""}; };
    const std::vector<MacAddress> all = {address("FE80::1"), address("fd7a::1"), address("LOCALHOST"),
                                         address("fe80::1%en0"), address("feb.example"), address(""),
                                         address("169.254.3.4"), address("127.0.0.1"), address("::1"),
                                         address("Studio.Lan")};
    const auto hosts = [](const std::vector<MacAddress>& list) {
        std::vector<std::string> out;
        for (const auto& a : list) out.push_back(a.host);
        return out;
    };
    EXPECT_EQ(hosts(SavedMacs::filtered(all, false)), (std::vector<std::string>{"fd7a::1", "Studio.Lan"}));
    // The flag lets the loopback hosts through and nothing else. Kept hosts hold their order and
    // spelling: Studio.Lan keeps its capitals, so the lower-case form serves the comparison only.
    EXPECT_EQ(hosts(SavedMacs::filtered(all, true)),
              (std::vector<std::string>{"fd7a::1", "LOCALHOST", "127.0.0.1", "::1", "Studio.Lan"}));
}

TEST(SavedMacsAdding, RePairingKeepsTheUsersAdditionsAndTheCapNeverDropsTheNewRecord) {
    auto old = savedMac(1, "Studio", 100);
    old.nickname = "Office";
    old.groupID = Uuid::random();
    old.homeTLS = true;
    old.macAddresses = std::vector<std::string>{"aa:bb:cc:dd:ee:ff"};
    const auto other = savedMac(2, "Mini", 50);
    auto again = savedMac(1, "Studio", 200);
    // The additions checked below can only come from old, while the date 200 is the new one. Old's
    // place at the front is not kept: the merged record goes to the end.
    const auto list = SavedMacs::adding(again, {old, other});
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].macID, other.macID);
    EXPECT_EQ(list[1].nickname, "Office");
    EXPECT_EQ(list[1].groupID, old.groupID);
    EXPECT_EQ(list[1].homeTLS, true);
    EXPECT_EQ(list[1].macAddresses, old.macAddresses);
    EXPECT_EQ(list[1].pairedAt, 200);

    std::vector<SavedMac> full;
    for (int i = 0; i < 16; ++i) full.push_back(savedMac(std::uint8_t(10 + i), "M" + std::to_string(i), 1000 + i));
    full[5].lastConnectedAt = 5000; // used lately: not the oldest any more
    const auto seventeenth = SavedMacs::adding(savedMac(99, "New", 2000), full);
    ASSERT_EQ(seventeenth.size(), 16u);
    // Sixteen plus one is over the cap, so M0 with the earliest date, 1000, goes and M1 moves to
    // the front.
    EXPECT_EQ(seventeenth[0].name, "M1");
    EXPECT_EQ(seventeenth.back().name, "New");

    // The clock went back: the new pairing's date is the oldest of all, and it still stays.
    const auto backwards = SavedMacs::adding(savedMac(98, "Past", 1), full);
    ASSERT_EQ(backwards.size(), 16u);
    // The new record is appended, not sorted in by date: dated 1 it is still last, and M0 is
    // dropped in its stead.
    EXPECT_EQ(backwards.back().name, "Past");
    EXPECT_EQ(backwards[0].name, "M1");
}

TEST(SavedMacsSuccession, SupersedingCarriesTheOldRecordsAdditionsWithoutDuplicatingAddresses) {
    auto old = savedMac(1, "Studio", 1);
    old.typedAddresses = std::vector<MacAddress>{{"Host.Lan", std::nullopt, "lan", ""}, {"10.0.0.9", 22, "lan", ""}};
    old.groupID = Uuid::random();
    old.nickname = "Office";
    old.homeTLS = true;
    auto fresh = savedMac(2, "Studio", 2);
    fresh.remotePort = 7455;
    fresh.addresses = {{"host.lan", 7455, "lan", ""}};
    const auto list = SavedMacs::superseding(old.macID, fresh.macID, "10.0.0.9|22", {old, fresh});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].typedAddresses, (std::vector<MacAddress>{{"10.0.0.9", 22, "lan", ""}}));
    EXPECT_EQ(list[0].groupID, old.groupID);
    EXPECT_EQ(list[0].nickname, "Office");
    EXPECT_EQ(list[0].homeTLS, true);
    EXPECT_EQ(list[0].lastWorked, "10.0.0.9|22");

    // Without the newKey flag on old, nothing is replaced and both records stay. The braces copy
    // old and fresh, so the call above has left them as they were.
    EXPECT_EQ(SavedMacs::replacingNewKey(old.macID, fresh.macID, {old, fresh}), (std::vector<SavedMac>{old, fresh}));
    old.newKey = true;
    const auto replaced = SavedMacs::replacingNewKey(old.macID, fresh.macID, {old, fresh});
    ASSERT_EQ(replaced.size(), 1u);
    EXPECT_EQ(replaced[0].nickname, "Office");
    EXPECT_EQ(replaced[0].homeTLS, std::nullopt); // nothing else carries over
}
