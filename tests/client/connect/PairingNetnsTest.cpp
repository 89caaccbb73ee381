// Pairing away from home across a veth: tovi-testhost runs in namespace a, the flows in b, and
// the device pairs by the printed code and by the link, both at the host's address in a.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>

#include "NetnsLab.h"
#include "support/PairingRig.h"
#include "tovi/core/Base64URL.h"

namespace tovi {
namespace {

const std::string testhost = std::string(TOVI_BINARY_DIR) + "/testhost/tovi-testhost";

// Starts the host in namespace a, reads its address, key, code and link from its output, then
// moves the test's own thread into b. The test is skipped where the lab cannot be set up.
class PairingNetns : public ::testing::Test {
protected:
    void SetUp() override {
        std::string reason;
        if (!lab.up(reason)) GTEST_SKIP() << reason;
        // Port 0 lets the system choose a free port; the real one is read from the "listening on"
        // line below.
        host = std::make_unique<lab::Child>(
            lab.inside(lab.a, {testhost, "--listen", lab.addressOf(lab.a) + ":0", "--no-bonjour", "--name", "Lab Mac"}));
        const auto listening = host->waitFor("listening on");
        ASSERT_TRUE(listening) << "the host did not start";
        address = listening->substr(listening->rfind(' ') + 1);
        const auto key = host->waitFor("host key: ");
        ASSERT_TRUE(key);
        // 43 characters are the unpadded Base64URL form of 32 bytes: 256 bits at 6 bits a
        // character need 43.
        pin = *Base64URL::decode(key->substr(key->find(": ") + 2, 43));
        const auto code = host->waitFor("pairing code: ");
        ASSERT_TRUE(code);
        pairingCode = code->substr(code->find(": ") + 2);
        const auto linkLine = host->waitFor("pairing link: ");
        ASSERT_TRUE(linkLine);
        link = linkLine->substr(linkLine->find(": ") + 2);

        // Kept open so that TearDown can find the way back; setns moves just the calling thread.
        original = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        const int target = open(("/run/netns/" + lab.b).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(setns(target, CLONE_NEWNET), 0);
        close(target);
        // A new thread inherits the namespace of the thread that creates it, so this has to follow
        // setns.
        sockets = std::make_shared<net::NetworkThread>("pairing.lab.net"); // made inside b
    }
    void TearDown() override {
        // Also runs when SetUp stopped early, hence the checks: original is still -1 if the move
        // was never reached, and host may be empty.
        sockets.reset();
        if (original >= 0) {
            setns(original, CLONE_NEWNET);
            close(original);
        }
        if (host) host->stop();
    }

    lab::Lab lab;
    std::unique_ptr<lab::Child> host;
    std::shared_ptr<net::NetworkThread> sockets;
    std::string address, pairingCode, link;
    Bytes pin;
    int original = -1;
};

TEST_F(PairingNetns, ByTheCodeAndByTheLinkAtTheHostsAddress) {
    for (const bool byLink : {false, true}) {
        testing::PairingRig rig(sockets);
        // The address field takes a link as well. The link brings its own secret, so the code
        // stays empty in that run.
        rig.onMain([&] { rig.flows->pairTyped(byLink ? "" : pairingCode, byLink ? link : address, false); });
        ASSERT_TRUE(rig.settled());
        EXPECT_EQ(rig.phase(), PairingPhase::paired("Lab Mac")) << rig.phase().describe();
        // Copied on the main thread, where the flows run, so the checks below read a copy of their
        // own.
        const auto saved = rig.onMain([&] { return rig.recorder.saved; });
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(saved[0].fingerprint, Base64URL::encode(pin));
        if (byLink) {
            ASSERT_EQ(saved[0].addresses.size(), 1u);
            EXPECT_EQ(saved[0].addresses[0].host, lab.addressOf(lab.a)) << "a network address is kept for away dials";
        } else {
            ASSERT_TRUE(saved[0].typedAddresses);
            ASSERT_EQ(saved[0].typedAddresses->size(), 1u);
            EXPECT_EQ(saved[0].typedAddresses->at(0).host, lab.addressOf(lab.a));
        }
    }
}

} // namespace
} // namespace tovi
