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

// Builds the bytes a device would put on the connection. The time is fixed, so the same kind and
// payload give the same bytes in every run.
Bytes frame(K kind, Bytes payload) {
    return StreamMessage{kind, 1'766'000'000.5, false, std::move(payload)}.serialized();
}

// One connected device: the link keeps what the session sends, and the session is handed what the
// device sends.
struct Device {
    std::shared_ptr<MemoryLink> link = std::make_shared<MemoryLink>();
    std::shared_ptr<HostSession> session;
    // The texts of the clipboard messages it was sent since the last call.
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        // Taking empties the link, so messages of other kinds are dropped here as well. A
        // clipboard message without text becomes "?", so it still counts as something sent.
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
            // Connections are numbered from 1, so devices[0] is connection 1, the number a later
            // test passes to subscribed.
            devices[i].session = HostSession::make(context, devices[i].link, PeerInfo{i + 1, Bytes(32, 1), "orrel/1"});
            devices[i].session->start();
            devices[i].session->received(frame(K::hello, Wire::encode(Hello{"1.0", "1", 1, "Phone"})));
            // Throws away the greeting, so the tests start with empty links.
            devices[i].link->take();
        }
    }
    ManualScheduler queue;
    HostContext context;
    MacPasteboard pasteboard{"run-1"};
    // Declared last and so destroyed first: the devices let go of their sessions before the
    // pasteboard and the scheduler go away.
    Device devices[2];
};

TEST_F(ClipboardTest, CopiesReachSubscribersUnlessTheRulesSkipThem) {
    pasteboard.copy({{"public.utf8-plain-text"}, "before anyone asked", std::nullopt, std::nullopt});
    // A clipboard record with no field set is the subscription.
    devices[0].send(Clipboard{});
    EXPECT_EQ(devices[0].texts(), std::vector<std::string>{"before anyone asked"}) << "a subscriber gets the current copy";
    EXPECT_TRUE(devices[1].texts().empty()) << "no subscription, nothing sent";
    devices[1].send(Clipboard{});
    // Subscribing brought this device the current copy too; it is dropped so that the next check
    // sees only the new one.
    devices[1].texts();

    pasteboard.copy({{"public.utf8-plain-text"}, "from the Mac", std::nullopt, std::nullopt});
    EXPECT_EQ(devices[0].texts(), std::vector<std::string>{"from the Mac"});
    EXPECT_EQ(devices[1].texts(), std::vector<std::string>{"from the Mac"});
    // Each item breaks one rule: a concealed type, the remote clipboard type, no text at all, and
    // empty text. The last type in the list names the failing case.
    for (const auto& skipped :
         {MacPasteboard::Item{{"public.utf8-plain-text", std::string(ClipboardPolicy::concealedType)}, "secret", {}, {}},
          MacPasteboard::Item{{"public.utf8-plain-text", std::string(ClipboardPolicy::remoteClipboardType)}, "x", {}, {}},
          MacPasteboard::Item{{"public.png"}, std::nullopt, {}, {}}, MacPasteboard::Item{{"public.utf8-plain-text"}, "", {}, {}}}) {
        pasteboard.copy(skipped);
        EXPECT_TRUE(devices[0].texts().empty()) << skipped.types.back();
    }
    // The third field set to true ends this device's subscription; the other device must go on
    // receiving.
    devices[1].send(Clipboard{std::nullopt, std::nullopt, true});
    pasteboard.copy({{"public.utf8-plain-text"}, "after the stop", std::nullopt, std::nullopt});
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
    // The text a device sent is written under the marker the pasteboard was built with.
    EXPECT_EQ(pasteboard.current().ownMarker, "run-1");

    // A device that floods is held to the rate limit.
    std::size_t passed = 0;
    // The scheduler is not advanced in this loop, so all 50 texts arrive at one moment of virtual
    // time. The checks ask only that some pass and some do not, which leaves the exact allowance
    // open.
    for (int i = 0; i < 50; ++i) {
        devices[0].send(Clipboard{"flood " + std::to_string(i), std::nullopt, std::nullopt});
        passed += devices[1].texts().size();
    }
    EXPECT_GT(passed, 0u);
    EXPECT_LT(passed, 50u);
    devices[0].session->closed();
    pasteboard.copy({{"public.utf8-plain-text"}, "later", std::nullopt, std::nullopt});
    EXPECT_FALSE(pasteboard.subscribed(1)) << "a closed session leaves";
}

TEST_F(ClipboardTest, PicturesGoToPictureSubscribersBothWays) {
    using ToviClipboardImage::Format;
    const Bytes png{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 1, 2, 3};
    const auto pictures = [](Device& device) {
        std::vector<Bytes> out;
        for (const auto& m : ofKind(device.link->take(), K::toviClipboardImage)) out.push_back(m.payload);
        return out;
    };
    const auto sendImage = [](Device& device, Bytes payload) {
        device.session->received(frame(K::toviClipboardImage, std::move(payload)));
    };
    sendImage(devices[0], ToviClipboardImage::subscribePayload());
    // Copied on the Mac, so the expected payload is encoded under the larger limit of 3,500,000
    // bytes; a device's picture below uses 921,600.
    pasteboard.copy({{"public.png"}, std::nullopt, std::nullopt, ToviClipboardImage::Image{Format::png, png}});
    EXPECT_EQ(pictures(devices[0]), std::vector<Bytes>{*ToviClipboardImage::encode(Format::png, png, 3'500'000)});
    EXPECT_TRUE(pictures(devices[1]).empty()) << "not subscribed to pictures";

    // The link is not emptied after this, so the later check that nothing came also shows that
    // subscribing to pictures does not bring the current one, unlike a subscription to text.
    sendImage(devices[1], ToviClipboardImage::subscribePayload());
    const auto payload = *ToviClipboardImage::encode(Format::png, png, 921'600);
    sendImage(devices[1], payload);
    EXPECT_EQ(pictures(devices[0]), std::vector<Bytes>{payload}) << "a device's picture goes to the others";
    EXPECT_TRUE(pictures(devices[1]).empty()) << "never back to its sender";
    ASSERT_TRUE(pasteboard.current().image);
    EXPECT_EQ(pasteboard.current().image->data, png);

    // Over the device limit, or not a picture: refused, the pasteboard keeps what it had.
    Bytes big(1 + 921'601, 0);
    big[0] = 1;
    std::copy(png.begin(), png.begin() + 8, big.begin() + 1);
    sendImage(devices[1], big);
    // Well within the size limit, but its content does not begin like a picture.
    sendImage(devices[1], Bytes{1, 'n', 'o', 'p', 'e', 0, 0, 0, 0});
    EXPECT_TRUE(pictures(devices[0]).empty());
    EXPECT_EQ(pasteboard.current().image->data, png);
    sendImage(devices[0], ToviClipboardImage::unsubscribePayload());
    sendImage(devices[1], payload);
    EXPECT_TRUE(pictures(devices[0]).empty()) << "unsubscribed";
}

} // namespace
} // namespace tovi::testhost
