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
