// The Mac's sound: packets from captured buffers, the state byte and the bounded player.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "tovi/media/ToviAudio.h"
#include "tovi/media/ToviAudioPlayer.h"

#include "support/FakeMedia.h"

using namespace tovi;
using namespace tovi::testing;

// Checks the sound path both ways: captured float buffers become 16-bit stereo packets, and
// received packets become floats scheduled on an output. The converter tests feed values straight
// in and share nothing, while each player test builds its own rig of manual scheduler, fake output
// and player. A buffer the fake reports as played frees its place only once the scheduler has run,
// so a test must run pending work before it expects a lower count.
TEST(ToviAudio, FloatToSampleEdges) {
    struct Case {
        float in;
        std::int16_t out;
    };
    // Finite input is clamped to ±1, scaled by 32767 and cut towards zero: 0.5 gives 16383.5 and
    // so 16383. Infinities are not clamped but become silence, as NaN does.
    const Case cases[] = {
        {1.5f, 32767},   {-1.5f, -32767}, {0.5f, 16383},  {1.0f, 32767},
        {-1.0f, -32767}, {0.0f, 0},       {-0.5f, -16383}, {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 0},       {-std::numeric_limits<float>::infinity(), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ToviAudio::sample(c.in), c.out) << c.in;
}

namespace {

struct Captured {
    std::vector<float> left, right, interleaved;
    ToviAudioSampleBuffer buffer(bool isInterleaved) {
        ToviAudioSampleBuffer b;
        b.sampleRate = 48000;
        b.frames = left.size();
        b.interleaved = isInterleaved;
        auto view = [](const std::vector<float>& v) {
            return ByteView(reinterpret_cast<const std::uint8_t*>(v.data()), v.size() * 4);
        };
        if (isInterleaved) b.planes = {view(interleaved)};
        else b.planes = {view(left), view(right)};
        return b;
    }
    explicit Captured(std::size_t frames) {
        for (std::size_t i = 0; i < frames; ++i) {
            left.push_back(0.5f);
            right.push_back(-1.5f);
            interleaved.insert(interleaved.end(), {0.5f, -1.5f});
        }
    }
};

} // namespace

TEST(ToviAudio, PacketFromPlanarAndInterleavedFloat) {
    Captured captured(2);
    // Samples are little-endian, left first: 16383 is 0x3FFF and goes out as FF 3F, −32767 is
    // 0x8001 and goes out as 01 80.
    const Bytes expected{0xFF, 0x3F, 0x01, 0x80, 0xFF, 0x3F, 0x01, 0x80}; // 16383, −32767 twice
    EXPECT_EQ(ToviAudio::packet(captured.buffer(false)), expected);
    EXPECT_EQ(ToviAudio::packet(captured.buffer(true)), expected);
}

TEST(ToviAudio, PacketRefusesOtherForms) {
    // One frame above the limit, so the 8193-frame case has enough data behind it and is refused
    // for its count alone.
    Captured captured(8193);
    std::vector<ToviAudioSampleBuffer> refused;
    auto base = [&] {
        auto b = captured.buffer(false);
        b.frames = 16;
        return b;
    };
    auto b = base();
    b.sampleRate = 44100;
    refused.push_back(b);
    b = base();
    b.bitsPerSample = 16;
    b.sampleType = ToviAudioSampleBuffer::SampleType::signedInteger;
    refused.push_back(b);
    b = base();
    b.channels = 1;
    refused.push_back(b);
    b = base();
    b.frames = 8193;
    refused.push_back(b);
    b = base();
    b.frames = 0;
    refused.push_back(b);
    b = base();
    b.linearPCM = false;
    refused.push_back(b);
    b = base();
    b.planes.pop_back(); // one plane for planar sound
    refused.push_back(b);
    b = base();
    // Sixteen float frames need 64 bytes in each plane, and 60 hold only 15. The left plane is
    // still long enough, so checking one plane would not do.
    b.planes[1] = b.planes[1].first(60); // shorter than 16 frames
    refused.push_back(b);
    b = base();
    b.planes[0] = ByteView();
    refused.push_back(b);
    for (std::size_t i = 0; i < refused.size(); ++i) EXPECT_FALSE(ToviAudio::packet(refused[i])) << i;
    b = base();
    // The largest accepted size: 8192 frames × 2 channels × 2 bytes = 32768. The planes hold one
    // frame more, so surplus data is no reason to refuse.
    b.frames = 8192;
    EXPECT_EQ(ToviAudio::packet(b)->size(), 32768u);
}

TEST(ToviAudio, StateBytes) {
    EXPECT_TRUE(ToviAudio::hostSending(Bytes{1}));
    EXPECT_FALSE(ToviAudio::hostSending(Bytes{1, 1}));
    EXPECT_FALSE(ToviAudio::hostSending(Bytes{2}));
    EXPECT_FALSE(ToviAudio::hostSending(Bytes{0}));
    EXPECT_FALSE(ToviAudio::hostSending(Bytes{}));
    EXPECT_EQ(ToviAudio::request(true), Bytes{1});
    EXPECT_EQ(ToviAudio::request(false), Bytes{0});
}

namespace {

// Members are destroyed in reverse order, so the player goes first, while the scheduler and output
// it was created with still exist.
struct PlayerRig {
    ManualScheduler main;
    std::shared_ptr<FakeAudioOutput::Shared> output = std::make_shared<FakeAudioOutput::Shared>();
    std::shared_ptr<ToviAudioPlayer> player = ToviAudioPlayer::create(main, FakeAudioOutput::factory(output));
};

} // namespace

TEST(ToviAudioPlayer, PacketSizes) {
    PlayerRig rig;
    ASSERT_EQ(rig.output->sampleRate, 48000);
    ASSERT_EQ(rig.output->channels, 2);
    // The result is an optional error, so EXPECT_FALSE means none was reported, not that the
    // packet was taken. Sizes of 6 (not whole 4-byte frames), 32772 (8193 frames) and 0 are
    // dropped silently, which leaves two scheduled buffers.
    EXPECT_FALSE(rig.player->play(Bytes{0x00, 0x80, 0xFF, 0x7F}));
    EXPECT_FALSE(rig.player->play(Bytes(6)));
    EXPECT_FALSE(rig.player->play(Bytes(32772)));
    EXPECT_FALSE(rig.player->play(Bytes{}));
    EXPECT_FALSE(rig.player->play(Bytes(32768)));
    ASSERT_EQ(rig.output->scheduled.size(), 2u);
    // Decoding divides by 32768, so −32768 becomes exactly −1.0 while 32767 stays just below 1.0.
    EXPECT_EQ(rig.output->scheduled[0], (std::vector<float>{-1.0f, 32767.0f / 32768.0f}));
    EXPECT_EQ(rig.output->scheduled[1].size(), 16384u) << "8192 stereo frames";
    EXPECT_EQ(rig.player->queued(), 2);
}

TEST(ToviAudioPlayer, PlayStartsAnOutputThatWasNeverPrepared) {
    PlayerRig rig;
    EXPECT_FALSE(rig.player->play(Bytes(4)));
    EXPECT_TRUE(rig.output->running);
    EXPECT_EQ(rig.output->starts, 1);
    EXPECT_FALSE(rig.player->prepare());
    EXPECT_EQ(rig.output->starts, 1) << "already running";
}

TEST(ToviAudioPlayer, StartErrorsAreReportedAndNothingIsScheduled) {
    PlayerRig rig;
    rig.output->startError = ToviMediaError{"no sound server"};
    EXPECT_EQ(rig.player->prepare(), rig.output->startError);
    EXPECT_EQ(rig.player->play(Bytes(4)), rig.output->startError);
    EXPECT_TRUE(rig.output->scheduled.empty());
    EXPECT_EQ(rig.player->queued(), 0);
}

TEST(ToviAudioPlayer, AtMostSixScheduled) {
    PlayerRig rig;
    for (int i = 0; i < 7; ++i) rig.player->play(Bytes(8));
    EXPECT_EQ(rig.output->scheduled.size(), 6u);
    EXPECT_EQ(rig.player->queued(), 6);
    rig.output->playOne();
    EXPECT_EQ(rig.player->queued(), 6) << "completions hop to the main scheduler";
    rig.main.runPending();
    EXPECT_EQ(rig.player->queued(), 5);
    rig.player->play(Bytes(8));
    // The fake's list keeps what was scheduled even after it is played: the first six, plus the
    // packet that took the freed place.
    EXPECT_EQ(rig.output->scheduled.size(), 7u);
}

TEST(ToviAudioPlayer, CompletionsOfAnOlderGenerationAreIgnored) {
    PlayerRig rig;
    for (int i = 0; i < 3; ++i) rig.player->play(Bytes(8));
    // The count drops to zero at once, but the three old completions still wait on the scheduler.
    // Without the generation to tell them apart they would be taken off the count of the buffer
    // played next.
    rig.player->stop(); // the fake reports the three as played, as a stopped engine does
    EXPECT_EQ(rig.player->queued(), 0);
    EXPECT_EQ(rig.player->generation(), 1);
    rig.player->play(Bytes(8));
    rig.main.runPending();
    EXPECT_EQ(rig.player->queued(), 1) << "the old completions did not count against the new buffer";
    rig.output->playOne();
    rig.main.runPending();
    EXPECT_EQ(rig.player->queued(), 0);
}

TEST(ToviAudioPlayer, CompletionAfterThePlayerIsGoneDoesNothing) {
    PlayerRig rig;
    rig.player->play(Bytes(8));
    // Taking the completion out and emptying the queue lets the test fire it by hand after the
    // player is released. It still posts one task, which must find no player and do nothing.
    auto played = std::move(rig.output->queue.front().second);
    rig.output->queue.clear();
    rig.player.reset();
    played();
    EXPECT_EQ(rig.main.runPending(), 1u);
}
