// The three sending gates, in order: files-only, the host's refusal of remote input, view-only.

#include <gtest/gtest.h>

#include "session/SessionLink.h"
#include "session/SessionSender.h"
#include "support/FakeConnection.h"
#include "tovi/core/Log.h"

namespace tovi {
namespace {

using K = StreamMessageKind;

// Sends kinds of messages through SessionSender with one gate closed at a time and checks what
// reaches a fake connection. The sender writes through the link, which has a current connection
// and neither a fence nor a hold, so whatever passes the gates is written at once and in order.
struct SenderTest : ::testing::Test {
    SessionLink link{[] { return 0.0; }};
    // The sender uses the link above, so the link is declared first. Its clock differs from the
    // link's 0.0, which shows whose time ends up in the header.
    SessionSender sender{link, [] { return 1234.5; }};
    std::shared_ptr<testing::FakeConnection> connection = std::make_shared<testing::FakeConnection>();
    void SetUp() override { link.setCurrent(connection); }
};

TEST_F(SenderTest, EachGateDropsExactlyItsKinds) {
    struct Case {
        const char* gate;
        std::vector<K> dropped;
        std::vector<K> passing;
    };
    // The gates do not nest: a window command passes when the host refuses input but not under
    // view-only, and a pencil message passes both.
    const Case cases[] = {
        {"filesOnly", {K::clipboard, K::viewport, K::ping, K::input}, {K::toviFile}},
        {"noRemoteInput", {K::input, K::gesture}, {K::toviPencil, K::viewport, K::windowCommand}},
        {"viewOnly",
         {K::input, K::windowCommand, K::launchApp, K::pressMenuItem, K::gesture, K::changeSettings, K::clipboard},
         {K::selectSource, K::viewport, K::clientStats, K::fetchMenu, K::hello, K::pairRequest, K::toviPencil,
          K::toviClipboardImage, K::toviFile}},
    };
    for (const auto& c : cases) {
        // A reference into the sender, so the assignments take effect at once. All three are set
        // in each round, which reopens the gate the last case closed.
        auto& gates = sender.gates();
        gates.filesOnly = std::string(c.gate) == "filesOnly";
        gates.hostAllowsRemoteInput = std::string(c.gate) != "noRemoteInput";
        gates.viewOnly = std::string(c.gate) == "viewOnly";
        connection->written.clear();
        for (auto kind : c.dropped) sender.send(kind, Bytes{1});
        EXPECT_TRUE(connection->written.empty()) << c.gate;
        for (auto kind : c.passing) sender.send(kind, Bytes{1});
        EXPECT_EQ(connection->writtenKinds(), c.passing) << c.gate;
    }
}

TEST_F(SenderTest, MessagesAreStampedAndAnEmptyEncodingIsDropped) {
    std::vector<std::string> logged;
    // The sink refers to a local vector, so it is replaced before the test ends.
    Log::setSink([&](std::string_view, Log::Level, std::string_view line) { logged.emplace_back(line); });
    sender.send(K::toviColorReceipt, {}); // an empty payload of its own goes out
    sender.sendEncoded(K::viewport, {}); // a record that could not be encoded does not
    Log::setSink({});
    EXPECT_EQ(logged, std::vector<std::string>{"send: could not encode a viewport message; dropped"});
    // The one message is the receipt, written with its header and no payload.
    ASSERT_EQ(connection->written.size(), 1u);
    const auto header = StreamMessage::parseHeader(connection->written[0]);
    EXPECT_EQ(header->timestamp, 1234.5);
    EXPECT_EQ(header->payloadLength, 0);
    EXPECT_FALSE(header->isKeyframe);
}

} // namespace
} // namespace tovi
