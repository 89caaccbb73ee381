// Two calls riding inside two file channels wired back to back: every frame travels as a `call`
// packet, JSON-encoded and decoded again, and the flow limits hold across the channels.
#include <gtest/gtest.h>

#include "tovi/media/ToviCall.h"

#include "support/CallPeer.h"
#include "support/FileChannelPair.h"

using namespace tovi;
using namespace tovi::testing;
using Source = ToviCall::Source;
using Kind = ToviFileChannelPacket::Kind;

namespace {

// Joins two calls through a pair of file channels, each with its own fake media, on one manual
// scheduler. A frame sent by one call waits in the pair's queue as an encoded packet until the
// test pumps, so limits can be checked while frames are in flight and again after their
// acknowledgements have come back. The factories are set before a call is asked for, because a
// channel makes its call on first use.
struct CallsInChannels {
    ManualScheduler main;
    FakeCallMedia mediaA{main}, mediaB{main};
    ChannelPair pair;

    explicit CallsInChannels(bool filesOnly = false) : pair(true, true, true, filesOnly) {
        pair.a.setCallFactory(ToviCall::factory(main, mediaA.media()));
        pair.b.setCallFactory(ToviCall::factory(main, mediaB.media()));
    }
    std::shared_ptr<ToviCall> a() { return ToviCall::from(pair.a.call()); }
    std::shared_ptr<ToviCall> b() { return ToviCall::from(pair.b.call()); }
    // Call frames waiting to reach b, by frame type.
    std::size_t inFlightToB(CallFrameType type) {
        std::size_t n = 0;
        // The first byte of a call packet's payload is its frame type. Packets that do not decode,
        // or that carry no bytes, are skipped before that byte is read.
        for (const auto& flight : pair.queue) {
            const auto packet = ToviFileChannelPacket::decode(flight.payload);
            if (flight.toB && packet && packet->kind == Kind::call && packet->bytes && !packet->bytes->empty() &&
                (*packet->bytes)[0] == static_cast<std::uint8_t>(type))
                ++n;
        }
        return n;
    }
};

} // namespace

TEST(ToviCallChannel, CallsConnectAndExchangeVoiceAndPicturesWithinTheLimits) {
    CallsInChannels t;
    ASSERT_TRUE(t.a());
    EXPECT_EQ(t.a(), t.a()) << "one call per channel";
    t.a()->join();
    ASSERT_TRUE(t.pair.pump());
    ASSERT_TRUE(t.b()) << "the peer's channel made its call for the first call packet";
    EXPECT_TRUE(t.b()->state().peerJoined);
    t.b()->join();
    ASSERT_TRUE(t.pair.pump());
    ASSERT_TRUE(t.a()->connected() && t.b()->connected());
    EXPECT_TRUE(t.a()->state().supportsCameraRecording);

    t.a()->toggle(Source::microphone);
    t.a()->toggle(Source::camera);
    // Switching a source on finishes on the scheduler, so without this run speak() and film()
    // would come before the capture is on.
    t.main.runPending();
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 10; ++i) t.mediaA.speak();
        t.mediaA.film();
        t.mediaA.film();
        EXPECT_EQ(t.inFlightToB(CallFrameType::voice), 6u);
        EXPECT_EQ(t.inFlightToB(CallFrameType::picture), 1u);
        ASSERT_TRUE(t.pair.pump());
        EXPECT_EQ(t.a()->voicePending(), 0);
        EXPECT_FALSE(t.a()->videoPending());
    }
    ASSERT_TRUE(t.b()->state().picture);
    EXPECT_EQ(t.b()->state().picture->width, 320);
    // Three rounds deliver 18 voice frames, but the fake speaker reports none as played, so the
    // first six fill it. The others are still acknowledged, or a's pending count would not have
    // returned to zero.
    EXPECT_EQ(t.mediaB.speaker->scheduled.size(), 6u);
    EXPECT_EQ(t.mediaB.speaker->scheduled[0].size(), 160u);

    t.b()->leave();
    ASSERT_TRUE(t.pair.pump());
    EXPECT_FALSE(t.a()->state().joined || t.a()->state().mic || t.a()->state().camera);
    EXPECT_EQ(t.mediaA.microphone->stops, 1);
}

TEST(ToviCallChannel, AFilesOnlyChannelCarriesNoCall) {
    CallsInChannels t(true);
    t.a()->join();
    ASSERT_TRUE(t.pair.pump());
    // Either outcome passes: b never made a call, or it has one that did not hear the join. The &&
    // keeps b's state from being read when there is no call.
    EXPECT_FALSE(t.pair.b.call() && t.b()->state().peerJoined);
}

TEST(ToviCallChannel, ACallOutlivingItsChannelSendsNothing) {
    ManualScheduler main;
    FakeCallMedia media(main);
    std::size_t sent = 0;
    std::shared_ptr<ToviCall> call;
    {
        ToviFileChannel channel("peer", true, true, true, false, [&](const ToviFileChannelPacket&) { ++sent; });
        channel.setCallFactory(ToviCall::factory(main, media.media()));
        call = ToviCall::from(channel.call());
        call->join();
        // The join and recordable frames. The count must stay at 2 once the channel is destroyed,
        // though the call itself is still held and used.
        EXPECT_EQ(sent, 2u);
    }
    call->join();
    call->close();
    EXPECT_EQ(sent, 2u);
}
