// Chat lines and the call seam of the file channel.
#include <gtest/gtest.h>

#include "support/FileChannelPair.h"

using namespace tovi;
using namespace tovi::testing;
using Packet = ToviFileChannelPacket;
using Kind = Packet::Kind;

namespace {

TEST(Chat, LinesTravelTrimmedAndTheNewest50AreKept) {
    ChannelPair pair;
    pair.a.sendMessage("  hello\n");
    pair.a.sendMessage(" \n ");                 // blank: neither kept nor sent
    pair.a.sendMessage(std::string(4097, 'x')); // too long
    ASSERT_TRUE(pair.pump());
    ASSERT_EQ(pair.a.state().messages.size(), 1u);
    ASSERT_EQ(pair.b.state().messages.size(), 1u);
    EXPECT_TRUE(pair.a.state().messages[0].outgoing);
    EXPECT_FALSE(pair.b.state().messages[0].outgoing);
    EXPECT_EQ(pair.b.state().messages[0].text, "hello");
    // Just one packet left `a`, so blank and overlong lines are stopped before sending and not
    // merely left out of the list.
    EXPECT_EQ(pair.sentByA, std::vector<Kind>{Kind::chat});

    for (int i = 1; i <= 50; ++i) pair.b.sendMessage("line " + std::to_string(i));
    ASSERT_TRUE(pair.pump());
    ASSERT_EQ(pair.a.state().messages.size(), 50u);
    EXPECT_EQ(pair.a.state().messages.front().text, "line 1"); // the 51st line pushed "hello" out
    EXPECT_EQ(pair.a.state().messages.back().text, "line 50");
}

// Feeds packets directly to `b`, past the checks in `sendMessage`, so that the receiving side has
// to apply its own.
TEST(Chat, PeerLinesAreCheckedLikeOurOwn) {
    ChannelPair pair;
    Packet line(Kind::chat);
    // The limit is 4,096 bytes, inclusive: 4,097 is dropped, the blank text is dropped, and 4,096
    // is kept as the one message expected below.
    for (const auto& text : {std::string(4097, 'y'), std::string("\t\n"), std::string(4096, 'z')}) {
        line.text = text;
        pair.b.receive(line);
    }
    pair.b.receive(Packet(Kind::chat)); // no text
    ASSERT_EQ(pair.b.state().messages.size(), 1u);
    EXPECT_EQ(pair.b.state().messages[0].text.size(), 4096u);
}

TEST(Chat, OffWithoutThePeersFlagAndOnFilesOnlyChannels) {
    // The first pair lacks the peer's chat flag. The second has it but is a files-only channel,
    // which overrides the flag.
    for (const auto& [chat, filesOnly] : {std::pair{false, false}, std::pair{true, true}}) {
        ChannelPair pair(chat, true, true, filesOnly);
        EXPECT_FALSE(pair.a.state().supportsChat);
        pair.a.sendMessage("hi");
        Packet line(Kind::chat);
        line.text = "hi";
        // Being off works in both directions: an incoming line is dropped just like an outgoing
        // one.
        pair.a.receive(line);
        EXPECT_TRUE(pair.a.state().messages.empty());
        EXPECT_TRUE(pair.queue.empty());
    }
}

// Stands in for a real call. It records incoming frames and keeps the `send` function, so a test
// can also speak as the call.
struct RecordingCall final : ToviCallEndpoint {
    std::vector<Bytes> received;
    bool closed = false;
    std::function<void(Bytes)> send;
    void receive(ByteView frame) override { received.emplace_back(frame.begin(), frame.end()); }
    void close() override { closed = true; }
};

struct CallSeam : ::testing::Test {
    std::vector<Packet> sent;
    int made = 0;
    std::shared_ptr<RecordingCall> endpoint = std::make_shared<RecordingCall>();

    // The factory counts its uses in `made` and returns the fixture's endpoint, which outlives the
    // channel and still holds `send` afterwards.
    std::unique_ptr<ToviFileChannel> channel(bool filesOnly) {
        auto c = std::make_unique<ToviFileChannel>("peer", true, true, true, filesOnly,
                                                   [this](const Packet& p) { sent.push_back(p); });
        c->setCallFactory([this](std::function<void(Bytes)> send) {
            ++made;
            endpoint->send = std::move(send);
            return endpoint;
        });
        return c;
    }
};

TEST_F(CallSeam, CallIsMadeOnFirstUseAndItsFramesTravelAsCallPackets) {
    auto c = channel(false);
    EXPECT_EQ(made, 0);
    EXPECT_EQ(c->call(), endpoint);
    EXPECT_EQ(c->call(), endpoint);
    // The second `call()` returned the endpoint made by the first.
    EXPECT_EQ(made, 1);
    endpoint->send(Bytes{1});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, Kind::call);
    // Call packets belong to no transfer, so they carry no id.
    EXPECT_FALSE(sent[0].id.has_value());
    EXPECT_EQ(sent[0].bytes, Bytes{1});

    Packet frame(Kind::call);
    frame.bytes = Bytes{3, 0, 0};
    c->receive(frame);
    c->receive(Packet(Kind::call)); // no bytes: dropped
    EXPECT_EQ(endpoint->received, std::vector<Bytes>{frame.bytes.value()});

    // The endpoint still holds the function it was given, which must cope with the channel being
    // destroyed and not reach into it.
    c.reset();
    endpoint->send(Bytes{2}); // the channel is gone: nothing is sent
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(CallSeam, FilesOnlyChannelDropsCallPackets) {
    auto c = channel(true);
    Packet frame(Kind::call);
    frame.bytes = Bytes{1};
    c->receive(frame);
    EXPECT_TRUE(endpoint->received.empty());
    // The packet is dropped before the factory is asked, so a peer cannot bring a call into being
    // on such a channel.
    EXPECT_EQ(made, 0);
}

TEST_F(CallSeam, WithoutAFactoryThereIsNoCall) {
    ToviFileChannel c("peer", true, true, true, false, [](const Packet&) {});
    EXPECT_EQ(c.call(), nullptr);
    Packet frame(Kind::call);
    frame.bytes = Bytes{1};
    c.receive(frame); // dropped quietly
}

} // namespace
