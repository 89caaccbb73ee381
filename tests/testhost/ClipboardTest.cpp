// The Mac's clipboard across sessions, by the Mac side's rules: subscriptions, copies on the Mac,
// skipped items, a device's text passed on to the others, and stops.

#include <gtest/gtest.h>

#include "support/MemoryLink.h"
#include "testhost/HostSession.h"
#include "tovi/host/settings/ClipboardHostPolicy.h"
#include "tovi/session/Hello.h"
#include "tovi/settings/Clipboard.h"

namespace tovi::testhost {
namespace {

using testing::MemoryLink;
using testing::ofKind;
using K = StreamMessageKind;

Bytes frame(K kind, Bytes payload) {
    return StreamMessage{kind, 1'766'000'000.5, false, std::move(payload)}.serialized();
}

struct Device {
    std::shared_ptr<MemoryLink> link = std::make_shared<MemoryLink>();
    std::shared_ptr<HostSession> session;
    // The texts of the clipboard messages it was sent since the last call.
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (const auto& m : ofKind(link->take(), K::clipboard)) out.push_back(Wire::decode<Clipboard>(m.payload)->text.value_or("?"));
        return out;
    }
    void send(const Clipboard& clipboard) { session->received(frame(K::clipboard, Wire::encode(clipboard))); }
};

class ClipboardTest : public ::testing::Test {
protected:
    ClipboardTest() {
        context.queue = &queue;
        context.admits = [](const std::optional<Bytes>&) { return true; };
        context.pasteboard = &pasteboard;
        for (int i = 0; i < 2; ++i) {
            devices[i].session = HostSession::make(context, devices[i].link, PeerInfo{i + 1, Bytes(32, 1), "orrel/1"});
            devices[i].session->start();
            devices[i].session->received(frame(K::hello, Wire::encode(Hello{"1.0", "1", 1, "Phone"})));
            devices[i].link->take();
        }
    }
    ManualScheduler queue;
    HostContext context;
    MacPasteboard pasteboard{"run-1"};
    Device devices[2];
};

TEST_F(ClipboardTest, CopiesReachSubscribersUnlessTheRulesSkipThem) {
    pasteboard.copy({{"public.utf8-plain-text"}, "before anyone asked", std::nullopt});
    devices[0].send(Clipboard{});
    EXPECT_EQ(devices[0].texts(), std::vector<std::string>{"before anyone asked"}) << "a subscriber gets the current copy";
    EXPECT_TRUE(devices[1].texts().empty()) << "no subscription, nothing sent";
    devices[1].send(Clipboard{});
    devices[1].texts();

    pasteboard.copy({{"public.utf8-plain-text"}, "from the Mac", std::nullopt});
    EXPECT_EQ(devices[0].texts(), std::vector<std::string>{"from the Mac"});
    EXPECT_EQ(devices[1].texts(), std::vector<std::string>{"from the Mac"});
    for (const auto& skipped :
         {MacPasteboard::Item{{"public.utf8-plain-text", std::string(ClipboardPolicy::concealedType)}, "secret", {}},
          MacPasteboard::Item{{"public.utf8-plain-text", std::string(ClipboardPolicy::remoteClipboardType)}, "x", {}},
          MacPasteboard::Item{{"public.png"}, std::nullopt, {}}, MacPasteboard::Item{{"public.utf8-plain-text"}, "", {}}}) {
        pasteboard.copy(skipped);
        EXPECT_TRUE(devices[0].texts().empty()) << skipped.types.back();
    }
    devices[1].send(Clipboard{std::nullopt, std::nullopt, true});
    pasteboard.copy({{"public.utf8-plain-text"}, "after the stop", std::nullopt});
    EXPECT_EQ(devices[0].texts(), std::vector<std::string>{"after the stop"});
    EXPECT_TRUE(devices[1].texts().empty()) << "a stopped device hears nothing more";
}

TEST_F(ClipboardTest, ADevicesTextBecomesTheMacsAndGoesToTheOthersOnly) {
    devices[0].send(Clipboard{});
    devices[1].send(Clipboard{});
    devices[0].texts();
    devices[1].texts();
    devices[0].send(Clipboard{"from the phone", std::nullopt, std::nullopt});
    EXPECT_TRUE(devices[0].texts().empty()) << "never echoed to its sender";
    EXPECT_EQ(devices[1].texts(), std::vector<std::string>{"from the phone"});
    EXPECT_EQ(pasteboard.current().text, "from the phone");
    EXPECT_EQ(pasteboard.current().ownMarker, "run-1");

    // A device that floods is held to the rate limit.
    std::size_t passed = 0;
    for (int i = 0; i < 50; ++i) {
        devices[0].send(Clipboard{"flood " + std::to_string(i), std::nullopt, std::nullopt});
        passed += devices[1].texts().size();
    }
    EXPECT_GT(passed, 0u);
    EXPECT_LT(passed, 50u);
    devices[0].session->closed();
    pasteboard.copy({{"public.utf8-plain-text"}, "later", std::nullopt});
    EXPECT_FALSE(pasteboard.subscribed(1)) << "a closed session leaves";
}

} // namespace
} // namespace tovi::testhost
