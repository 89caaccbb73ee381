// Sound out and in on the private sound server: the bounded player on the null sink, the sine
// microphone, and a tone played out and heard back through the loop-back microphone.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>

#include "tovi/media/CallCapture.h"
#include "tovi/media/ToviAudioPlayer.h"
#include "tovi/media/ToviDesktopMedia.h"

#include "MediaTestSupport.h"
#include "QtAudioOutput.h"
#include "QtMicrophone.h"

using namespace tovi;
using namespace tovi::testing;
using namespace std::chrono_literals;

namespace {

// One Mac audio packet of a tone.
Bytes tonePacket(std::size_t frames, double frequency, double amplitude, std::size_t& phase) {
    // Four bytes a frame: two channels of 16 bits, low byte first.
    Bytes out(frames * 4);
    for (std::size_t i = 0; i < frames; ++i, ++phase) {
        // The phase belongs to the caller and runs on from packet to packet, so consecutive
        // packets join without a jump in the wave.
        const auto v = static_cast<std::int16_t>(amplitude * 32767 * std::sin(2 * M_PI * frequency * phase / 48000.0));
        for (int c = 0; c < 2; ++c) {
            out[i * 4 + c * 2] = static_cast<std::uint8_t>(v & 0xFF);
            // Made unsigned before the shift so that negative samples split cleanly: -2 is 0xFFFE
            // and gives the bytes FE, FF.
            out[i * 4 + c * 2 + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8);
        }
    }
    return out;
}

class QtSound : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the tests below can take a
        // sound server for granted.
        if (!soundServer()) GTEST_SKIP() << "no sound server (run through scripts/test.sh, which starts one)";
    }
};

} // namespace

TEST_F(QtSound, OutputReportsBuffersPlayedInRealTime) {
    QtAudioOutput output(48000, 2);
    ASSERT_FALSE(output.start());
    EXPECT_TRUE(output.running());
    std::atomic<int> played{0};
    const auto began = std::chrono::steady_clock::now();
    // 4800 frames of two channels at 48000 Hz last 0.1 s, so the five buffers hold 0.5 s. The
    // callbacks count in an atomic, since this thread reads it while they may be running
    // elsewhere.
    for (int i = 0; i < 5; ++i) output.schedule(std::vector<float>(4800 * 2, 0.1f), [&] { ++played; }); // 0.1 s each
    std::this_thread::sleep_for(200ms);
    EXPECT_LT(played.load(), 5) << "half a second of sound is not over after 0.2 s";
    while (played < 5 && std::chrono::steady_clock::now() - began < 3s) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(played.load(), 5);
    // Played back at the pace of the sound, behind at most the sink's small buffer.
    EXPECT_GE(std::chrono::steady_clock::now() - began, 350ms);
    EXPECT_LE(std::chrono::steady_clock::now() - began, 1000ms);

    // Stopping forgets what is queued and reports it.
    for (int i = 0; i < 3; ++i) output.schedule(std::vector<float>(48000 * 2, 0.1f), [&] { ++played; });
    output.stop();
    // The five buffers from before plus the three that were cut short. The count is read straight
    // after the stop, so their callbacks must have run by the time it returns.
    EXPECT_EQ(played.load(), 8);
    EXPECT_FALSE(output.running());
}

TEST_F(QtSound, PlayerQueueStaysBoundedAndDrains) {
    ManualScheduler main;
    auto player = ToviAudioPlayer::create(main, ToviDesktopMedia::audioOutputs());
    ASSERT_TRUE(player);
    ASSERT_FALSE(player->prepare());
    std::size_t phase = 0;
    // A dropped packet is not an error: play reports none for all ten, though only six are kept.
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(player->play(tonePacket(4800, 440, 0.2, phase)));
    EXPECT_EQ(player->queued(), 6) << "packets beyond six are dropped";
    // Six packets of 0.1 s: the sound lags by no more than what is queued.
    EXPECT_TRUE(runUntil(main, [&] { return player->queued() == 0; }, 1200ms)) << player->queued();
    EXPECT_FALSE(player->play(tonePacket(4800, 440, 0.2, phase)));
    player->stop();
    // Runs whatever the stop left on the scheduler before the count is read.
    main.runPending();
    EXPECT_EQ(player->queued(), 0);
    EXPECT_FALSE(player->play(tonePacket(480, 440, 0.2, phase))) << "a stopped player starts again";
    EXPECT_EQ(player->queued(), 1);
    EXPECT_TRUE(runUntil(main, [&] { return player->queued() == 0; }, 2000ms));
}

TEST_F(QtSound, SineMicrophoneBecomesSpeechChunks) {
    Heard heard;
    int failures = 0;
    // Sound needs no picture coder, hence the null.
    CallCapture capture(CallMediaKind::audio, std::make_unique<QtMicrophone>(), nullptr);
    capture.start([&](Bytes unit) { heard.add(unit); }, [&] { ++failures; });
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (heard.count() < 8000 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
    // 8000 samples are half a second at the 16000 Hz that Heard assumes by default.
    ASSERT_GE(heard.count(), 8000u) << heard.chunks;
    EXPECT_EQ(failures, 0);
    EXPECT_LE(heard.largest, CallCapture::maxSamples);
    const auto [loudness, frequency] = heard.measure(8000);
    EXPECT_GT(loudness, 0.05);
    // Over 8000 samples one rising crossing counts for 2 Hz: 220 crossings * 16000 / 8000 = 440.
    // The tolerance of 30 therefore allows about 15 crossings too many or too few.
    EXPECT_NEAR(frequency, 440, 30);
}

TEST_F(QtSound, ToneComesBackThroughTheLoopBack) {
    Heard heard;
    // Opens the source by name, where the sine test takes the default one.
    CallCapture capture(CallMediaKind::audio, std::make_unique<QtMicrophone>(QString("ToviLoopback")), nullptr);
    capture.start([&](Bytes unit) { heard.add(unit); }, [] {});
    ManualScheduler main;
    auto player = ToviAudioPlayer::create(main, ToviDesktopMedia::audioOutputs());
    ASSERT_TRUE(player);
    ASSERT_FALSE(player->prepare());
    std::size_t phase = 0;
    const auto end = std::chrono::steady_clock::now() + 5s;
    // The player is kept at three packets, about 60 ms, so the tone does not break off between
    // rounds. The scheduler has to run in each round, or the player's work on it would wait.
    while (std::chrono::steady_clock::now() < end) {
        main.runPending();
        while (player->queued() < 3) player->play(tonePacket(960, 1000, 0.5, phase)); // 20 ms each
        // The last 3200 samples are 0.2 s, which is 200 whole cycles of 1000 Hz. Waiting for more
        // than 8000 samples first lets the start of the stream pass.
        if (heard.count() > 8000 && heard.amplitude(1000, 3200) > 0.2) break;
        std::this_thread::sleep_for(5ms);
    }
    // Measured again after the loop, so running out of time fails here too. 0.2 leaves room for
    // losses on the way from 0.5.
    EXPECT_GT(heard.amplitude(1000, 3200), 0.2) << "the tone of amplitude 0.5 was heard back";
    player->stop();
}
