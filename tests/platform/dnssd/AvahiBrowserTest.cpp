// The Avahi browser against real daemons in two namespaces joined by a veth pair: real mDNS
// crosses the veth, nothing leaves the machine's own namespace.
#include <gtest/gtest.h>

#include <regex>

#include "NetnsLab.h"

using namespace tovi;
using namespace std::chrono_literals;

namespace {

const std::string probe = TOVI_DNSSD_PROBE;
const std::string testhost = std::string(TOVI_BINARY_DIR) + "/testhost/tovi-testhost";

class AvahiBrowserLab : public ::testing::Test {
protected:
    void SetUp() override {
        std::string reason;
        if (!lab.up(reason)) GTEST_SKIP() << reason;
    }
    std::unique_ptr<lab::Child> browser() {
        return std::make_unique<lab::Child>(
            lab.inside(lab.b, {probe, "browse"}, {"TOVI_INTERFACE_KINDS=" + lab.veth(lab.b) + "=wired"}));
    }
    lab::Lab lab;
};

} // namespace

TEST_F(AvahiBrowserLab, ListsTheTestHostWithItsTXTOnTheVethOnlyAndDropsItWhenTheHostEnds) {
    auto browsing = browser();
    ASSERT_TRUE(browsing->waitFor("state 1")) << "the browser never became ready";
    auto host = std::make_unique<lab::Child>(
        lab.inside(lab.a, {testhost, "--listen", lab.addressOf(lab.a) + ":0", "--bonjour", "--name", "Lab Mac", "--state",
                           (lab.dir / "host").string()}));
    const auto line = browsing->waitFor("Lab Mac@");
    ASSERT_TRUE(line) << "the host was never listed";
    // Seen across the veth (not on loopback), at the host namespace's address, with a 16-character
    // recognition tag and a closed door.
    const std::regex row("Lab Mac@" + lab.addressOf(lab.a) + ":[0-9]+\\[" + lab.veth(lab.b) + ":wired\\]\\{([^}]*)\\}");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(*line, match, row)) << *line;
    EXPECT_TRUE(std::regex_search(match[1].str(), std::regex("(^|;)r=[A-Za-z0-9_-]{16}(;|$)"))) << match[1];
    EXPECT_TRUE(std::regex_search(match[1].str(), std::regex("(^|;)p=1(;|$)"))) << match[1];

    host->stop();
    const auto gone = browsing->waitFor("results", 5s);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->find("Lab Mac"), std::string::npos) << *gone;
}

TEST_F(AvahiBrowserLab, ATXTChangeUpdatesTheRowInPlace) {
    auto browsing = browser();
    ASSERT_TRUE(browsing->waitFor("state 1"));
    lab::Child publisher(lab.inside(lab.a, {probe, "publish", "Desk Mac", "47001", "r=AAAAAAAAAAAAAAAA", "p=0"}));
    ASSERT_TRUE(publisher.waitFor("published"));
    const auto open = browsing->waitFor("Desk Mac@");
    ASSERT_TRUE(open);
    EXPECT_NE(open->find("p=0"), std::string::npos) << *open;

    publisher.writeLine("txt r=BBBBBBBBBBBBBBBB p=1");
    ASSERT_TRUE(publisher.waitFor("updated 0"));
    const auto closed = browsing->waitFor("r=BBBBBBBBBBBBBBBB", 5s);
    ASSERT_TRUE(closed) << "the TXT change never reached the browser";
    EXPECT_NE(closed->find("p=1"), std::string::npos) << *closed;
    EXPECT_EQ(closed->find("r=AAAA"), std::string::npos) << *closed;
}

// With IPv6 the row also carries the Mac's own link-local address on the veth, scoped to it,
// while its endpoint stays the IPv4 address: that scoped address is the one a cable dial binds.
TEST(AvahiBrowserLabIPv6, ARowCarriesTheMacsScopedLinkLocalAddress) {
    lab::Lab lab;
    std::string reason;
    if (!lab.up(reason, true)) GTEST_SKIP() << reason;
    lab::Child browsing(lab.inside(lab.b, {probe, "browse"}, {"TOVI_INTERFACE_KINDS=" + lab.veth(lab.b) + "=cable"}));
    ASSERT_TRUE(browsing.waitFor("state 1"));
    lab::Child publisher(lab.inside(lab.a, {probe, "publish", "Lab Mac", "47001", "r=AAAAAAAAAAAAAAAA", "p=1"}));
    ASSERT_TRUE(publisher.waitFor("published"));
    // One of the Mac's link-local addresses on that veth (the daemon picks which), scoped to it.
    const std::regex scoped("<\\[fe80::[0-9a-f:]+%" + lab.veth(lab.b) + "\\]:47001>");
    const std::string atIPv4 = "Lab Mac@" + lab.addressOf(lab.a) + ":47001";
    std::optional<std::string> line;
    for (int i = 0; i < 10; ++i) {
        if (const auto next = browsing.waitFor("Lab Mac@", 2s)) line = next;
        if (line && std::regex_search(*line, scoped) && line->find(atIPv4) != std::string::npos) break;
    }
    ASSERT_TRUE(line) << "the Mac was never listed";
    EXPECT_NE(line->find(atIPv4), std::string::npos) << "IPv4 first, as ever: " << *line;
    EXPECT_TRUE(std::regex_search(*line, scoped)) << *line;
}

// A Mac on two links has a link-local address of its own on each: the row carries both, each
// scoped to its link, so the one on the cable is there whichever link was resolved first.
TEST(AvahiBrowserLabIPv6, AMacOnTwoLinksCarriesItsLinkLocalAddressOnEach) {
    lab::Lab lab;
    std::string reason;
    if (!lab.up(reason, true, 2)) GTEST_SKIP() << reason;
    lab::Child browsing(lab.inside(lab.b, {probe, "browse"},
                                   {"TOVI_INTERFACE_KINDS=" + lab.veth(lab.b) + "=wifi," + lab.secondVeth(lab.b) + "=cable"}));
    ASSERT_TRUE(browsing.waitFor("state 1"));
    lab::Child publisher(lab.inside(lab.a, {probe, "publish", "Lab Mac", "47001", "r=AAAAAAAAAAAAAAAA", "p=1"}));
    ASSERT_TRUE(publisher.waitFor("published"));
    // The probe writes the row's link-local addresses last, between "<" and ">".
    const auto carried = [](const std::string& line) {
        const auto open = line.rfind('<');
        return open == std::string::npos ? std::string() : line.substr(open);
    };
    const auto on = [](const std::string& link) { return std::regex("\\[fe80::[0-9a-f:]+%" + link + "\\]:47001"); };
    const auto first = on(lab.veth(lab.b)), second = on(lab.secondVeth(lab.b));
    std::string addresses;
    for (int i = 0; i < 10; ++i) {
        if (const auto next = browsing.waitFor("Lab Mac@", 2s)) addresses = carried(*next);
        if (std::regex_search(addresses, first) && std::regex_search(addresses, second)) break;
    }
    EXPECT_TRUE(std::regex_search(addresses, first)) << addresses;
    EXPECT_TRUE(std::regex_search(addresses, second)) << addresses;
}
