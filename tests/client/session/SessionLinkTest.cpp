// The link's ordering across path moves: fences, holds, hand-over abandonment and input counts.

#include <gtest/gtest.h>

#include "session/SessionLink.h"
#include "support/FakeConnection.h"

namespace tovi {
namespace {

using testing::FakeConnection;

// Drives SessionLink over fake connections and a clock set by hand, and checks where each message
// is written and when. A fence sends a ping on the old connection and makes the new one current,
// but queues later messages until the matching pong returns, so the host can finish with the old
// path first. A hold queues in the same way until a replacement is adopted. The one-byte tag built
// in here lets a test tell messages apart and check their order.
Bytes message(StreamMessageKind kind, std::uint8_t tag) {
    return StreamMessage{kind, 1.0, false, {tag}}.serialized();
}

struct LinkTest : ::testing::Test {
    double now = 100;
    // The clock reads now at each call, so setting now is how a test lets time pass.
    SessionLink link{[this] { return now; }};
    std::shared_ptr<FakeConnection> oldOne = std::make_shared<FakeConnection>();
    std::shared_ptr<FakeConnection> newOne = std::make_shared<FakeConnection>();
    const Bytes nonce{1, 2, 3, 4, 5, 6, 7, 8};
    const Bytes nonce2{8, 7, 6, 5, 4, 3, 2, 1};

    // Needs the last written message to be the ping; everything behind its header is the nonce.
    Bytes pingPayload(const FakeConnection& c) {
        return Bytes(c.written.back().begin() + StreamMessage::headerLength, c.written.back().end());
    }
};

TEST_F(LinkTest, MessagesBehindAFenceFlushInOrderAfterThePong) {
    link.setCurrent(oldOne);
    link.send(message(StreamMessageKind::viewport, 0));
    link.fence(newOne, nonce, 5.0);
    ASSERT_EQ(oldOne->written.size(), 2u);
    EXPECT_EQ(oldOne->writtenKinds().back(), StreamMessageKind::ping);
    EXPECT_EQ(pingPayload(*oldOne), nonce);
    // Queued, so neither connection gets them. The old one is still read because the pong will
    // arrive there.
    for (std::uint8_t i = 1; i <= 3; ++i) link.send(message(StreamMessageKind::input, i));
    EXPECT_TRUE(newOne->written.empty());
    EXPECT_TRUE(link.reads(oldOne));

    now = 101.5;
    // A pong counts only with both the right nonce and the right connection. Neither miss uses up
    // the fence, so the true pong still releases it.
    EXPECT_FALSE(link.fenceReturned(nonce2, oldOne));  // another nonce
    EXPECT_FALSE(link.fenceReturned(nonce, newOne));   // the right nonce on another connection
    const auto released = link.fenceReturned(nonce, oldOne);
    ASSERT_TRUE(released);
    EXPECT_TRUE(released->clear);
    EXPECT_EQ(released->held, 3u);
    // Fenced at 100 and released at 101.5.
    EXPECT_DOUBLE_EQ(released->seconds, 1.5);
    ASSERT_EQ(released->close.size(), 1u);
    EXPECT_EQ(released->close[0], oldOne);
    ASSERT_EQ(newOne->written.size(), 3u);
    for (std::uint8_t i = 0; i < 3; ++i) EXPECT_EQ(newOne->written[i], message(StreamMessageKind::input, i + 1));
    EXPECT_FALSE(link.reads(oldOne));
    // Inputs count even when they waited in the queue; the viewport sent before them does not.
    EXPECT_EQ(link.inputs(), 3u);
}

TEST_F(LinkTest, TwoFencesFlushOnlyAfterTheSecondPong) {
    auto third = std::make_shared<FakeConnection>();
    link.setCurrent(oldOne);
    link.fence(newOne, nonce, 1);
    // The second ping goes out on newOne, current since the first fence, so its pong is expected
    // there.
    link.fence(third, nonce2, 1);
    link.send(message(StreamMessageKind::viewport, 9));
    // One fence is left, so nothing is flushed and no connection is given back to close yet.
    const auto first = link.fenceReturned(nonce, oldOne);
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->clear);
    EXPECT_EQ(first->waiting, 1u);
    EXPECT_TRUE(first->close.empty());
    EXPECT_TRUE(third->written.empty());
    const auto second = link.fenceReturned(nonce2, newOne);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->clear);
    EXPECT_EQ(third->written.size(), 1u);
    EXPECT_EQ(second->close, (std::vector<ConnectionRef>{oldOne, newOne}));
}

TEST_F(LinkTest, AHoldQueuesUntilTheReplacementIsAdopted) {
    EXPECT_FALSE(link.hold(oldOne)); // not current
    link.setCurrent(oldOne);
    ASSERT_TRUE(link.hold(oldOne));
    now = 103;
    // The second hold at 103 does not restart the wait, so the release at 104 reports 4 seconds.
    EXPECT_TRUE(link.hold(oldOne)); // keeps the first hold's start
    link.send(message(StreamMessageKind::input, 1));
    link.send(message(StreamMessageKind::selectSource, 2));
    EXPECT_TRUE(oldOne->written.empty());
    now = 104;
    const auto released = link.adopt(newOne);
    ASSERT_TRUE(released);
    EXPECT_DOUBLE_EQ(released->seconds, 4);
    EXPECT_EQ(newOne->written.size(), 2u);
    // Two messages were flushed, but only one is an input.
    EXPECT_EQ(link.inputs(), 1u);
    // Without a hold, adopting only recounts.
    EXPECT_FALSE(link.adopt(oldOne));
    EXPECT_EQ(link.inputs(), 0u);
}

TEST_F(LinkTest, ReleasingTheOldConnectionEndsItsFenceAsATimeoutWould) {
    link.setCurrent(oldOne);
    link.fence(newOne, nonce, 1);
    link.send(message(StreamMessageKind::viewport, 1));
    now += 3.0;
    // newOne is the current connection, but the fence waits on oldOne.
    EXPECT_FALSE(link.release(newOne)); // no fence on it
    const auto released = link.release(oldOne);
    ASSERT_TRUE(released);
    EXPECT_TRUE(released->clear);
    EXPECT_DOUBLE_EQ(released->seconds, 3.0);
    EXPECT_EQ(newOne->written.size(), 1u);
}

TEST_F(LinkTest, DropHandOverReturnsEveryConnectionAndDiscardsTheQueue) {
    auto held = std::make_shared<FakeConnection>();
    link.setCurrent(oldOne);
    link.fence(held, nonce, 1);
    ASSERT_TRUE(link.hold(held));
    link.send(message(StreamMessageKind::input, 1));
    link.send(message(StreamMessageKind::input, 2));
    // Inputs are counted when sent, while still queued; dropping the queue takes the count back to
    // 0.
    EXPECT_EQ(link.inputs(), 2u);
    const auto dropped = link.dropHandOver();
    // The connection waiting for its pong comes first, then the current one.
    EXPECT_EQ(dropped, (std::vector<ConnectionRef>{oldOne, held}));
    EXPECT_EQ(link.inputs(), 0u);
    link.send(message(StreamMessageKind::input, 3));
    EXPECT_EQ(held->written.size(), 1u); // clear again: written at once, the queue is gone
}

TEST_F(LinkTest, WithoutAConnectionNothingIsSentOrCounted) {
    link.send(message(StreamMessageKind::input, 1));
    EXPECT_EQ(link.inputs(), 0u);
    EXPECT_FALSE(link.reads(oldOne));
    // A null connection is not read even while the current one is null too.
    EXPECT_FALSE(link.reads(nullptr));
}

} // namespace
} // namespace tovi
