// The reading loop's delivery: colour receipts echoed past any hold, pongs of a fenced old
// connection ending the fence, everything else from it dropped, and the old reader stopping.

#include "support/ClientFixture.h"

#include "session/SessionLink.h"
#include "tovi/session/WindowList.h"

namespace tovi {
namespace {

using K = StreamMessageKind;
using ReadingTest = testing::ClientFixture;

TEST_F(ReadingTest, AColourReceiptIsEchoedAtOnceEvenWhileTheLinkHolds) {
    auto connection = dial();
    ready(*connection);
    ASSERT_TRUE(client->link().hold(connection));
    const auto before = connection->written.size();
    host(*connection, K::toviColorReceipt, Bytes(7, 1)); // not 8 bytes: ignored
    EXPECT_EQ(connection->written.size(), before);
    host(*connection, K::toviColorReceipt, Bytes{1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_EQ(connection->written.size(), before + 1);
    const auto& echo = connection->written.back();
    const auto header = StreamMessage::parseHeader(echo);
    EXPECT_EQ(header->kind, K::toviColorReceipt);
    EXPECT_EQ(header->timestamp, 999.0); // the received header's stamp
    EXPECT_EQ(Bytes(echo.begin() + StreamMessage::headerLength, echo.end()), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(ReadingTest, APongOnTheFencedOldConnectionEndsTheFenceAndClosesItSoon) {
    auto old = dial();
    ready(*old);
    auto replacement = std::make_shared<testing::FakeConnection>();
    const Bytes nonce{9, 9, 9, 9, 1, 2, 3, 4};
    client->link().fence(replacement, nonce, 1000);
    client->send(K::viewport, toBytes("{}"));
    WindowList list;
    list.macName = "Elsewhere";
    host(*old, K::windowList, Wire::encode(list)); // not the current connection: dropped
    EXPECT_TRUE(client->macName().isEmpty());
    EXPECT_TRUE(replacement->written.empty());
    host(*old, K::pong, nonce);
    EXPECT_EQ(replacement->writtenKinds(), std::vector<K>{K::viewport});
    EXPECT_FALSE(old->cancelled);
    network->advance(Seconds(0.6));
    EXPECT_TRUE(old->cancelled);
    // Its reader stops at its next completion without reporting an end.
    if (!old->receives.empty()) old->feed(StreamMessage{K::tick, 0, false, {}}.serialized());
    run();
    EXPECT_TRUE(old->receives.empty());
    EXPECT_EQ(client->link().current(), replacement);
}

TEST_F(ReadingTest, AHeaderAboveItsKindsLimitEndsTheSession) {
    auto connection = dial();
    ready(*connection);
    Bytes header(StreamMessage::headerLength);
    StreamMessage::writeHeader(header.data(), K::windowList, 1, false, 4'194'305);
    connection->feed(header);
    run();
    EXPECT_TRUE(connection->cancelled);
    EXPECT_FALSE(client->link().current());
}

} // namespace
} // namespace tovi
