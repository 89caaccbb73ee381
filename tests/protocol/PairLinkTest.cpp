/*
 * Exercises pairing links in both directions: make and url build the text, and parse turns text
 * into either a PairLink or a Failure. The parsing tests start from linkText, a valid link whose m
 * and k come from the same fingerprint, and then append items or swap one through replaced, so a
 * result can be traced to that one edit. Failures are compared by value, including the field or
 * address they name.
 */
#include <gtest/gtest.h>

#include "testing/TestKeys.h"
#include "tovi/session/AddressParser.h"
#include "tovi/core/Base64URL.h"
#include "tovi/identity/MacID.h"
#include "tovi/pairing/PairLink.h"

using namespace tovi;
using Failure = PairLink::Failure;

namespace {

const Bytes fingerprint = fixtures::fromHex(fixtures::deviceFingerprintHex);
const Bytes secret = fixtures::fromHex("00112233445566778899aabbccddeeff");

// std::get throws when the text does not parse, so a bad literal in a test stops that test instead
// of yielding an empty address.
ParsedAddress address(std::string_view text) { return std::get<ParsedAddress>(AddressParser::parse(text)); }

// The query of a valid link, then the test's own items.
std::string linkText(std::string_view extra = "", std::string_view head = "velnortovi://pair?") {
    // The extra items go last, so an appended n or v is the second of its name and meets the
    // parser as a duplicate.
    return std::string(head) + "v=1&m=" + MacID::make(fingerprint) + "&k=" + Base64URL::encode(fingerprint) +
           "&s=" + Base64URL::encode(secret) + "&n=Studio&p=7455" + std::string(extra);
}

std::string replaced(std::string text, std::string_view from, std::string_view to) {
    // Only the first match is replaced. When nothing matches, the expectation records the failure
    // and replace then throws, because npos lies past the end of the text.
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

std::variant<PairLink, Failure> parsed(std::string_view text) { return PairLink::parse(text); }

} // namespace

TEST(PairLink, BuildsTheLinkTextAndParsesItBack) {
    const auto made = PairLink::make(fingerprint, secret, "  Ana’s\u200B Studio\n ", 7455,
                                     {address("192.168.1.20"), address("[fe80::1]:7455"), address("mac.local:80")});
    EXPECT_EQ(made.macID, fixtures::deviceMacID);
    // The name is cleaned when the link is made: outer whitespace and the zero-width space go, the
    // inner space stays.
    EXPECT_EQ(made.name, "Ana’s Studio");
    const std::string url = made.url();
    // Pins the item order and the escaping. The curly apostrophe becomes its three UTF-8 bytes, a
    // space becomes %20, and brackets are escaped while colons are not. An address port is written
    // even when it equals the link's own p.
    EXPECT_EQ(url, "velnortovi://pair?v=1&m=GPCTMWC0710K7WYV&k=" + Base64URL::encode(fingerprint) + "&s=" +
                       Base64URL::encode(secret) +
                       "&n=Ana%E2%80%99s%20Studio&p=7455&a=192.168.1.20&a=%5Bfe80::1%5D:7455&a=mac.local:80");
    const auto back = parsed(url);
    ASSERT_TRUE(std::holds_alternative<PairLink>(back));
    EXPECT_EQ(std::get<PairLink>(back), made);
    // Equal links must hash alike for unordered containers to find them.
    EXPECT_EQ(std::hash<PairLink>{}(std::get<PairLink>(back)), std::hash<PairLink>{}(made));

    // Nothing is left of this name after cleaning, so the fallback Mac is used.
    EXPECT_EQ(PairLink::make(fingerprint, secret, " \u200B ", 1, {}).name, "Mac");
    // Seven identical addresses still give five, so the limit cuts the list and duplicates are not
    // merged.
    std::vector<ParsedAddress> seven(7, address("10.0.0.1"));
    EXPECT_EQ(PairLink::make(fingerprint, secret, "M", 1, seven).addresses.size(), 5u);
}

TEST(PairLink, AcceptsLetterCaseSpacesAndSlash) {
    for (const auto& text : {linkText("", "VELNORTOVI://PAIR?"), linkText("", "velnortovi://pair/?"), " \n" + linkText() + "\t\u00A0",
                             linkText("&x=ignored&n=second")}) {
        const auto result = parsed(text);
        ASSERT_TRUE(std::holds_alternative<PairLink>(result)) << text;
        // The last input carries a second n, and the first one wins. Its unknown x item is ignored
        // rather than refused.
        EXPECT_EQ(std::get<PairLink>(result).name, "Studio");
        EXPECT_EQ(std::get<PairLink>(result).port, 7455);
    }
    const auto unnamed = parsed(replaced(linkText(), "&n=Studio", ""));
    ASSERT_TRUE(std::holds_alternative<PairLink>(unnamed));
    EXPECT_EQ(std::get<PairLink>(unnamed).name, "Mac");
}

TEST(PairLink, RefusesInTheOrderOfItsChecks) {
    const Bytes other = fixtures::fromHex("0000000000000000000000000000000000000000000000000000000000000001");
    // Correctly encoded but one byte short, so the k row fails on length and not on its
    // characters.
    const std::string k31 = Base64URL::encode(ByteView(fingerprint).first(31));
    // The row with both a foreign m and p=0 expects the port failure, which fixes the order of
    // those two checks. Repeated v or m is refused, unlike a repeated n. For p, the rows refuse 0,
    // 65536, a leading zero and a plus sign.
    const struct {
        std::string text;
        Failure failure;
    } cases[] = {
        {"velnortovi://pair", {Failure::Kind::notALink, {}}},
        {"not a link", {Failure::Kind::notALink, {}}},
        {linkText("", "velnortovi2://pair?"), {Failure::Kind::notALink, {}}},
        {linkText("", "velnortovi://pairs?"), {Failure::Kind::notALink, {}}},
        {linkText("", "velnortovi://pair/x?"), {Failure::Kind::notALink, {}}},
        {linkText("", "velnortovi:pair?"), {Failure::Kind::notALink, {}}},
        {linkText("&n=bad%zz"), {Failure::Kind::notALink, {}}},
        {linkText("&n=a b"), {Failure::Kind::notALink, {}}},
        {linkText("&v=1"), {Failure::Kind::version, {}}},
        {replaced(linkText(), "v=1", "v=2"), {Failure::Kind::version, {}}},
        {replaced(linkText(), "v=1", "v="), {Failure::Kind::version, {}}},
        {replaced(linkText(), "m=GPCTMWC0710K7WYV", "m=gpctmwc0710k7wyv"), Failure::field("m")},
        {linkText("&m=GPCTMWC0710K7WYV"), Failure::field("m")},
        {replaced(linkText(), Base64URL::encode(fingerprint), k31), Failure::field("k")},
        {replaced(linkText(), Base64URL::encode(fingerprint), Base64URL::encode(fingerprint) + "="), Failure::field("k")},
        {replaced(linkText(), Base64URL::encode(secret), Base64URL::encode(fingerprint)), Failure::field("s")},
        {replaced(linkText(), "p=7455", "p=065535"), Failure::field("p")},
        {replaced(linkText(), "p=7455", "p=0"), Failure::field("p")},
        {replaced(linkText(), "p=7455", "p=65536"), Failure::field("p")},
        {replaced(linkText(), "p=7455", "p=+745"), Failure::field("p")},
        // A well-formed m of another key fails only after k, s and p passed.
        {replaced(linkText(), "m=GPCTMWC0710K7WYV", "m=" + MacID::make(other)), {Failure::Kind::macIDMismatch, {}}},
        {replaced(replaced(linkText(), "m=GPCTMWC0710K7WYV", "m=" + MacID::make(other)), "p=7455", "p=0"), Failure::field("p")},
        {linkText("&a=1.2.3.4&a=1.2.3.4&a=1.2.3.4&a=1.2.3.4&a=1.2.3.4&a=1.2.3.4&a=no%20such"), Failure::address("no such")},
        {linkText("&a"), Failure::address("")},
        {linkText("&a=fe80::1%25en0"), Failure::address("fe80::1%en0")},
    };
    for (const auto& c : cases) {
        const auto result = parsed(c.text);
        ASSERT_TRUE(std::holds_alternative<Failure>(result)) << c.text;
        // An address failure carries the percent-decoded text, so no%20such is reported with a
        // space. That item is the seventh address, which shows that entries beyond the five kept
        // are still checked.
        EXPECT_EQ(std::get<Failure>(result), c.failure) << c.text;
    }
}

TEST(PairLink, KeepsTheFirstFiveAddresses) {
    const auto result = parsed(linkText("&a=10.0.0.1&a=10.0.0.2&a=[::1]:9&a=10.0.0.4&a=10.0.0.5&a=10.0.0.6&a=10.0.0.7"));
    ASSERT_TRUE(std::holds_alternative<PairLink>(result));
    const auto& addresses = std::get<PairLink>(result).addresses;
    ASSERT_EQ(addresses.size(), 5u);
    EXPECT_EQ(addresses[2].text(), "[::1]:9");
    EXPECT_EQ(addresses[4].host, "10.0.0.5");
}
