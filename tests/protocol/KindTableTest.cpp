/*
 * Holds two descriptions of the message kinds against each other: the rows of a run-time table and
 * the record types listed at compile time. The kinds with a type are gathered into one set per
 * direction, then each row is checked against both sets.
 */
#include <gtest/gtest.h>

#include <set>

#include "tovi/core/StreamMessage.h"
#include "tovi/session/KindRecords.h"

using namespace tovi;

// The record types and the table's record names and directions describe the same kinds.
TEST(KindTable, RecordTypesMatchTheTable) {
    std::set<StreamMessageKind> client, host;
    KindRecords::forEach<KindRecords::FromClient>([&](auto entry) { client.insert(entry.kind); });
    KindRecords::forEach<KindRecords::FromHost>([&](auto entry) { host.insert(entry.kind); });
    for (const auto& row : streamMessageKindTable) {
        SCOPED_TRACE(std::string(row.name));
        EXPECT_EQ(!row.clientRecord.empty(), client.contains(row.kind));
        EXPECT_EQ(!row.hostRecord.empty(), host.contains(row.kind));
        EXPECT_TRUE(row.clientRecord.empty() || row.fromClient());
        EXPECT_TRUE(row.hostRecord.empty() || row.fromHost());
        // Comparing addresses shows that the lookup returns this very row, so two rows can't share
        // a kind.
        EXPECT_EQ(&kindInfo(row.kind), &row);
        EXPECT_EQ(row.limit,
                  isVideoFrame(row.kind) ? StreamMessage::maxFramePayload : StreamMessage::maxOtherHostPayload);
    }
    // A byte without a named kind gets the row of `unknown`.
    EXPECT_EQ(kindInfo(static_cast<StreamMessageKind>(200)).kind, StreamMessageKind::unknown);
    // One kind may carry different records each way: here a request from the client and options
    // from the host.
    static_assert(std::is_same_v<KindRecords::ClientRecord<StreamMessageKind::toviResolution>, ToviResolutionRequest>);
    static_assert(std::is_same_v<KindRecords::HostRecord<StreamMessageKind::toviResolution>, ToviResolutionOptions>);
}
