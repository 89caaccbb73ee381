#pragma once

// An in-memory transport for the host's session logic, and the client's view of what it wrote.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "tovi/core/Wire.h"
#include "tovi/session/ByteLink.h"
#include "tovi/session/MessageReader.h"

namespace tovi::testhost::testing {

struct ReceivedMessage {
    StreamHeader header;
    Bytes payload;
};

class MemoryLink final : public ByteLink {
public:
    void write(Bytes bytes) override {
        reader_.feed(bytes, [this](const MessageReader::Message& m) {
            messages.push_back({m.header, Bytes(m.payload.begin(), m.payload.end())});
        });
    }
    std::size_t queuedBytes() const override { return queued; }
    void finish() override { finished = true; }
    void drop() override { dropped = true; }

    // Messages written since the last call.
    std::vector<ReceivedMessage> take() { return std::exchange(messages, {}); }

    std::vector<ReceivedMessage> messages;
    std::size_t queued = 0; // what the test pretends is still waiting to be written
    bool finished = false;
    bool dropped = false;

private:
    MessageReader reader_{MessageReader::Limit::of(1LL << 32)};
};

inline std::vector<ReceivedMessage> ofKind(const std::vector<ReceivedMessage>& all, StreamMessageKind kind) {
    std::vector<ReceivedMessage> out;
    for (const auto& m : all) {
        if (m.header.kind == kind) out.push_back(m);
    }
    return out;
}

// The one message of `kind` among `all`, decoded as `T`; fails the test otherwise.
template <typename T>
std::optional<T> single(const std::vector<ReceivedMessage>& all, StreamMessageKind kind) {
    const auto found = ofKind(all, kind);
    EXPECT_EQ(found.size(), 1u) << "messages of kind " << name(kind);
    if (found.size() != 1) return std::nullopt;
    auto record = Wire::decode<T>(found[0].payload);
    EXPECT_TRUE(record) << "undecodable " << name(kind);
    return record;
}

} // namespace tovi::testhost::testing
