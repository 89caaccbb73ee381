/*
 * Checks the rules for dialling a Mac away from home: how addresses are parsed, classed and
 * ordered, and how an ended attempt becomes a failure the user can be told about. The functions
 * are pure and get the device's own networks and the tunnel verdict as arguments. Addresses are
 * first given a kind, then sorted into candidates; each end is classified against its candidate,
 * and the worst failure is kept. Separate tests cover which later pairings may stand in for an
 * older one, and the address shown in the overlay.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "connect/RemoteDialPolicy.h"
#include "tovi/core/Base64URL.h"
#include "tovi/identity/TLSStatus.h"

using namespace tovi;
using namespace tovi::RemoteDialPolicy;

namespace {
// An absent port means the default handed to order, which is 7455 throughout these tests.
MacAddress at(std::string host, std::string kind, std::optional<std::int64_t> port = std::nullopt) {
    return MacAddress{std::move(host), port, std::move(kind), ""};
}
// Compares by display form, so a port appears in the expected lists only where it differs from
// 7455.
std::vector<std::string> hosts(const std::vector<Candidate>& candidates) {
    std::vector<std::string> out;
    for (const auto& c : candidates) out.push_back(c.display());
    return out;
}
} // namespace

TEST(RemoteDialCandidate, DisplayKeyAndCanonicalDialHost) {
    EXPECT_EQ((Candidate{"fd7a:115c:a1e0::1", 7455, "vpn", ""}.display()), "fd7a:115c:a1e0::1");
    // An IPv6 address needs brackets once a port follows, as its own colons would make the port
    // ambiguous.
    EXPECT_EQ((Candidate{"fd7a:115c:a1e0::1", 7456, "vpn", ""}.display()), "[fd7a:115c:a1e0::1]:7456");
    // Unlike the display form, the key spells out the port, so one host on two ports gives two
    // keys.
    EXPECT_EQ((Candidate{"mac.local", 9, "lan", ""}.key()), "mac.local|9");
    // Dialling uses the canonical form: leading zeros go, IPv6 is lower-cased and shortened, and a
    // zone such as %eth1 stays. Names pass through unchanged.
    EXPECT_EQ((Candidate{"010.0.0.1", 7455, "lan", ""}.dialHost()), "10.0.0.1");
    EXPECT_EQ((Candidate{"FD7A:115C:A1E0:0:0::0001", 7455, "vpn", ""}.dialHost()), "fd7a:115c:a1e0::1");
    EXPECT_EQ((Candidate{"fe80::0:1%eth1", 7455, "lan", ""}.dialHost()), "fe80::1%eth1");
    EXPECT_EQ((Candidate{"Mac.Example", 7455, "internet", ""}.dialHost()), "Mac.Example");
}

TEST(RemoteDialPolicy, IPv4Parse) {
    // Leading zeros are read as decimal, so 010 is 10 and not octal 8. At most three digits are
    // allowed per part.
    EXPECT_EQ(IPv4::parse("010.001.000.255"), (Bytes{10, 1, 0, 255}));
    // The rejected forms include a wrong number of parts, an empty part, a value above 255, a
    // full-width digit, and a leading space or trailing dot.
    for (const char* bad : {"1.2.3", "1.2.3.4.5", "1..3.4", "256.1.1.1", "0001.1.1.1", "1.2.3.４", " 1.2.3.4", "1.2.3.4."}) {
        EXPECT_EQ(IPv4::parse(bad), std::nullopt) << bad;
    }
}

TEST(RemoteDialPolicy, VPNAddressesAndKinds) {
    const std::pair<const char*, bool> vpn[] = {{"100.64.0.1", true},   {"100.127.255.255", true}, {"100.63.0.1", false},
                                                {"100.128.0.1", false}, {"MAC.TAIL.TS.NET.", true}, {"FD7A:115C:A1E0:1::2", true},
                                                {"mac.ts.network", false}};
    for (const auto& [host, expected] : vpn) EXPECT_EQ(isVPNAddress(host), expected) << host;
    const std::pair<const char*, const char*> kinds[] = {
        {"172.31.0.1", "lan"}, {"172.32.0.1", "internet"}, {"fe80::1", "lan"},   {"fe90::1", "lan"},
        {"fec0::1", "internet"}, {"fc00::1", "lan"},     {"::1", "lan"},       {"2001:db8::1", "internet"},
        {"Desk.LOCAL", "lan"},   {"localhost", "lan"},   {"mac.example.com", "internet"}, {"100.100.1.1", "vpn"},
        {"127.0.0.1", "lan"},    {"8.8.8.8", "internet"}, {"fe8z::1", "internet"},
    };
    for (const auto& [host, kind] : kinds) EXPECT_EQ(RemoteDialPolicy::kind(host), kind) << host;
}

TEST(RemoteDialPolicy, TypedAddress) {
    EXPECT_EQ(address(ParsedAddress{"100.64.1.2", 7000, ParsedAddress::Kind::ipv4}),
              (MacAddress{"100.64.1.2", 7000, "vpn", "Tailscale"}));
    // An absent port stays absent instead of being filled with the default.
    EXPECT_EQ(address(ParsedAddress{"127.0.0.1", std::nullopt, ParsedAddress::Kind::ipv4}),
              (MacAddress{"127.0.0.1", std::nullopt, "lan", "This Mac"}));
    EXPECT_EQ(address(ParsedAddress{"mac.example", std::nullopt, ParsedAddress::Kind::name}),
              (MacAddress{"mac.example", std::nullopt, "internet", ""}));
}

TEST(RemoteDialPolicy, OrderGroupsLastWorkedAndDuplicates) {
    const std::vector<MacAddress> list{
        at("192.168.9.9", "lan"),     at("203.0.113.5", "internet"), at("home.example", "internet"),
        at("fd7a:115c:a1e0::5", "vpn"), at("100.64.0.5", "vpn"),     at("desk.tail.ts.net", "vpn"),
        at("10.0.0.7", "lan"),        at("127.0.0.1", "lan", 7000), at("Desk.local", "lan"),
        at("DESK.local", "lan"),
    };
    const std::vector<IPv4Network> own{{{10, 0, 0, 1}, 24}};
    EXPECT_EQ(hosts(order(list, 7455, std::nullopt, own)),
              (std::vector<std::string>{"127.0.0.1:7000", "desk.tail.ts.net", "100.64.0.5", "fd7a:115c:a1e0::5", "10.0.0.7",
                                        "home.example", "203.0.113.5", "192.168.9.9", "Desk.local"}));
    // The last address that worked goes to the front only if host and port both match; with port
    // 7456 the order stays as it was.
    EXPECT_EQ(hosts(order(list, 7455, std::string("203.0.113.5|7455"), own)).front(), "203.0.113.5");
    EXPECT_EQ(hosts(order(list, 7455, std::string("203.0.113.5|7456"), own)).front(), "127.0.0.1:7000");
    // A lower-case-only match moves nothing; duplicate removal keeps the first.
    EXPECT_EQ(hosts(order(list, 7455, std::string("desk.local|7455"), own)).back(), "Desk.local");
    EXPECT_EQ(order({at("x", "lan", 7)}, 7455, std::nullopt, {})[0].port, 7);
}

TEST(RemoteDialPolicy, OwnNetworkPrefixBits) {
    const Candidate c{"10.0.1.100", 7455, "lan", ""};
    // With 25 bits, .1 and .100 share the lower half, 0 to 127. With 26 bits they fall into 0 to
    // 63 and 64 to 127, so they no longer match.
    EXPECT_TRUE(onOwnNetwork(c, {{{10, 0, 1, 1}, 25}}));
    EXPECT_FALSE(onOwnNetwork(c, {{{10, 0, 1, 1}, 26}}));
    EXPECT_TRUE(onOwnNetwork(c, {{{10, 0, 1, 1}, 24}}));
    // A prefix of 0 would match every address and is taken as no network. A three-byte address and
    // a host name don't match either.
    EXPECT_FALSE(onOwnNetwork(c, {{{10, 0, 1, 1}, 0}}));
    EXPECT_FALSE(onOwnNetwork(c, {{{10, 0, 1}, 24}}));
    EXPECT_FALSE(onOwnNetwork({"mac.local", 7455, "lan", ""}, {{{10, 0, 1, 1}, 8}}));
}

TEST(RemoteDialPolicy, Classify) {
    const Candidate lan{"192.168.1.10", 7455, "lan", ""};
    const Candidate lanVPN{"100.100.1.1", 7455, "lan", ""};
    const Candidate vpn{"100.64.0.5", 7455, "vpn", ""};
    const Candidate tailName{"desk.tail.ts.net", 7455, "vpn", ""};
    using E = End::Kind;
    using F = Failure;
    struct Case {
        End end;
        Candidate candidate;
        // Three states: a tunnel was used, none was used, or it isn't known.
        std::optional<bool> tunnel;
        std::optional<F> expected;
    };
    // The same error can mean different things. closedAbort is a refusal before ready but notOrrel
    // after it. A missing route or a timeout becomes vpnOff only for a VPN candidate with a known
    // absence of a tunnel; unknown stays noAnswer. A bad certificate gives no verdict on a plain
    // LAN address, but wrongMac on one in the VPN range, even if marked lan. DNS codes likewise
    // depend on the candidate.
    const Case cases[] = {
        {End::of(E::tls, TLSStatus::peerCertificateUnknown), vpn, {}, F::revoked},
        {End::of(E::tls, TLSStatus::peerBadCertificate), vpn, {}, F::revoked},
        {End::of(E::tls, TLSStatus::closedNoNotify), vpn, {}, F::refused},
        {End::of(E::tls, TLSStatus::closedAbort), vpn, {}, F::refused},
        {End::of(E::tls, TLSStatus::badCertificate), lan, {}, std::nullopt},
        {End::of(E::tls, TLSStatus::badCertificate), lanVPN, {}, F::wrongMac},
        {End::of(E::tls, TLSStatus::negotiation), vpn, {}, F::notOrrel},
        {End::of(E::tlsAfterReady, TLSStatus::peerBadCertificate), vpn, {}, F::revoked},
        {End::of(E::tlsAfterReady, TLSStatus::closedAbort), vpn, {}, F::notOrrel},
        {End::of(E::posix, ECONNREFUSED), vpn, {}, F::refused},
        {End::of(E::posix, ECONNRESET), vpn, {}, F::refused},
        {End::of(E::posix, EHOSTUNREACH), vpn, false, F::vpnOff},
        {End::of(E::posix, ENETUNREACH), vpn, true, F::noAnswer},
        {End::of(E::posix, ENETDOWN), lan, false, F::noAnswer},
        {End::of(E::posix, EACCES), vpn, false, F::noAnswer},
        {End::of(E::dns, -65570), lan, {}, F::localNetwork},
        {End::of(E::dns, -65570), vpn, {}, F::noAnswer},
        {End::of(E::dns, -65554), tailName, {}, F::vpnOff},
        {End::of(E::dns, -65538), Candidate{"mac.example", 7455, "internet", ""}, {}, F::nameNotFound},
        {End::of(E::dns, -65537), tailName, {}, F::nameNotFound},
        {End::goodbye("removed"), vpn, {}, F::revoked},
        {End::goodbye("remoteOff"), vpn, {}, F::remoteOff},
        {End::goodbye("busy"), vpn, {}, F::busy},
        {End::goodbye("quit"), vpn, {}, F::refused},
        {End::of(E::timeout), vpn, false, F::vpnOff},
        {End::of(E::timeout), vpn, std::nullopt, F::noAnswer},
        {End::of(E::noWindowList), tailName, false, F::vpnOff},
        {End::of(E::notOrrel), lan, {}, F::notOrrel},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(classify(c.end, c.candidate, c.tunnel), c.expected) << int(c.end.kind) << " " << c.end.code << " " << c.candidate.host;
    }
}

TEST(RemoteDialPolicy, WorstAndRawValues) {
    // The order of the list doesn't matter; busy outranks both neighbours. An empty list has no
    // worst failure.
    EXPECT_EQ(worst({Failure::noAnswer, Failure::busy, Failure::refused}), Failure::busy);
    EXPECT_EQ(worst({}), std::nullopt);
    // Each failure in the priority list must survive the trip to text and back. The match is
    // case-sensitive, as the next check shows.
    for (const auto failure : priority) EXPECT_EQ(failureFromRaw(rawValue(failure)), failure);
    EXPECT_EQ(failureFromRaw("NoAnswer"), std::nullopt);
}

TEST(RemoteDialPolicy, Successors) {
    const std::string key = Base64URL::encode(Bytes(32, 3));
    const auto mac = [&](std::string id, double pairedAt) {
        SavedMac m;
        m.macID = std::move(id);
        m.fingerprint = key;
        m.name = "Desk";
        m.pairedAt = pairedAt;
        return m;
    };
    // A successor must be paired after the old entry's last connection, at 200. The one paired at
    // 300 passes; the one at 150 is later than the old pairing at 100 but still too early.
    SavedMac old = mac("OLD", 100);
    old.lastConnectedAt = 200;
    SavedMac newer = mac("NEW", 300);
    SavedMac earlier = newer;
    earlier.macID = "EARLY";
    earlier.pairedAt = 150;
    // Each of these copies differs from the accepted entry in its ID and one more property, so
    // each shows one reason for exclusion: another name, a revoked pairing, or a fingerprint that
    // isn't a valid key.
    SavedMac renamed = newer;
    renamed.macID = "OTHER";
    renamed.name = "Lab";
    SavedMac revoked = newer;
    revoked.macID = "GONE";
    revoked.revoked = true;
    SavedMac badKey = newer;
    badKey.macID = "BAD";
    badKey.fingerprint = "short";
    const std::vector<SavedMac> saved{old, earlier, renamed, revoked, badKey, newer};
    const auto ids = [](const std::vector<SavedMac>& list) {
        std::vector<std::string> out;
        for (const auto& m : list) out.push_back(m.macID);
        return out;
    };
    EXPECT_EQ(ids(successors(old, {"100.64.0.5", 7455, "vpn", ""}, saved, false)), (std::vector<std::string>{"NEW"}));
    EXPECT_EQ(ids(successors(old, {"203.0.113.5", 7455, "internet", ""}, saved, false)), (std::vector<std::string>{"NEW"}));
    // An ordinary LAN address gets no successors even with the flag set. Loopback gets them only
    // with it, while VPN and internet addresses need no flag.
    EXPECT_TRUE(successors(old, {"192.168.1.5", 7455, "lan", ""}, saved, true).empty());
    EXPECT_TRUE(successors(old, {"127.0.0.1", 7455, "lan", ""}, saved, false).empty());
    EXPECT_EQ(ids(successors(old, {"127.0.0.1", 7455, "lan", ""}, saved, true)), (std::vector<std::string>{"NEW"}));
}

TEST(RemoteDialPolicy, OverlayAddressPrefersAnOwnNetwork) {
    const std::vector<MacAddress> list{at("100.64.0.5", "vpn"), at("10.0.0.7", "lan", 7000), at("fd00::7", "lan")};
    // An address on one of the device's own networks beats the VPN one, although it comes later in
    // the list. Without own networks the VPN address leads again.
    EXPECT_EQ(overlayAddress(list, 7455, {{{10, 0, 0, 1}, 24}}), "10.0.0.7:7000");
    // Here the port is written even when it is the default, unlike in a candidate's display form.
    EXPECT_EQ(overlayAddress(list, 7455, {}), "100.64.0.5:7455");
    EXPECT_EQ(overlayAddress({at("fd00::7", "lan")}, 7455, {}), "[fd00::7]:7455");
    EXPECT_EQ(overlayAddress({}, 7455, {}), std::nullopt);
}
