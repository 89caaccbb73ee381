// The capture's conversion of sound to speech chunks and of camera frames to pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tovi/media/CallCapture.h"

#include "support/FakeMedia.h"

using namespace tovi;
using namespace tovi::testing;

namespace {

// A capture wired to fakes, with what it delivered. capture is declared last and so destroyed
// first, while the units and failures its callbacks write to through this still exist.
struct Rig {
    std::shared_ptr<ManualScheduler> queue = std::make_shared<ManualScheduler>();
    // The device itself moves into the capture; this shared part lets a test steer it and count
    // its starts and stops.
    std::shared_ptr<FakeCaptureDevice::Shared> device = std::make_shared<FakeCaptureDevice::Shared>();
    std::shared_ptr<FakePictureCoder> coder = std::make_shared<FakePictureCoder>();
    std::vector<Bytes> units;
    int failures = 0;
    std::unique_ptr<CallCapture> capture;

    explicit Rig(CallMediaKind kind) {
        capture = std::make_unique<CallCapture>(kind, std::make_unique<FakeCaptureDevice>(device), coder, queue);
        capture->start([this](Bytes unit) { units.push_back(std::move(unit)); }, [this] { ++failures; });
        // The start waits in the queue; running it here means a test begins with the device
        // already started.
        queue->runPending();
    }
    void sound(const ToviPCMFormat& format, std::size_t frames) {
        // For example, 480 stereo float frames take 480 * 2 * 4 = 3840 bytes. Formats other than
        // float32 stay silent, as their tests look at sizes alone.
        Bytes samples(frames * format.channels * format.bytesPerSample(), 0);
        if (format.sampleType == ToviPCMFormat::SampleType::float32) {
            // A quiet 440 Hz tone, interleaved channels alike.
            for (std::size_t i = 0; i < frames * format.channels; ++i) {
                // i / channels is an integer division that gives the frame number, so both samples
                // of a stereo frame get the same value.
                const float value = 0.25f * std::sin(2 * 3.14159265f * 440.0f * (i / format.channels) / format.sampleRate);
                std::memcpy(samples.data() + i * 4, &value, 4);
            }
        }
        capture->feed().audio(format, samples, frames);
        // Converts this buffer before returning, so a test can look at units straight away.
        queue->runPending();
    }
};

const ToviPCMFormat float48Stereo{48000, 2, ToviPCMFormat::SampleType::float32, true};

} // namespace

TEST(CallCapture, SoundBecomesSpeechChunks) {
    Rig rig(CallMediaKind::audio);
    ASSERT_EQ(rig.device->starts, 1);
    std::size_t samples = 0;
    for (int i = 0; i < 10; ++i) rig.sound(float48Stereo, 480); // 10 ms each
    for (const auto& unit : rig.units) {
        // Speech samples take two bytes each, so an odd size would mean a split sample, and an
        // empty unit must not be delivered.
        EXPECT_EQ(unit.size() % 2, 0u);
        EXPECT_GE(unit.size(), 2u);
        samples += unit.size() / 2;
    }
    // 100 ms at 16 kHz, less what the resampler still holds.
    EXPECT_GT(samples, 1500u);
    EXPECT_LE(samples, 1600u);
}

TEST(CallCapture, BufferSizeLimits) {
    Rig rig(CallMediaKind::audio);
    rig.sound(float48Stereo, 8193);
    EXPECT_TRUE(rig.units.empty()) << "more than 8192 frames";
    rig.sound(float48Stereo, 8192); // capacity ceil(8192 / 3) + 16 = 2747
    ASSERT_EQ(rig.units.size(), 1u);
    EXPECT_LE(rig.units[0].size() / 2, 2747u);
    // 8192 frames at 48 kHz make about 2731 samples at 16 kHz; the lower bound leaves room for
    // what the resampler holds back.
    EXPECT_GT(rig.units[0].size() / 2, 2650u);
    // At 8 kHz, 4096 frames would need 8208 frames of output: dropped.
    rig.sound({8000, 1, ToviPCMFormat::SampleType::signed16, true}, 4096);
    EXPECT_EQ(rig.units.size(), 1u);
    rig.sound({8000, 1, ToviPCMFormat::SampleType::signed16, true}, 4080); // 8160 + 16 = 8176
    EXPECT_EQ(rig.units.size(), 2u);
    // A rate of zero cannot give an output size, so the buffer has to be dropped before that
    // division.
    rig.sound({0, 1, ToviPCMFormat::SampleType::signed16, true}, 100);
    EXPECT_EQ(rig.units.size(), 2u) << "no sample rate";
}

TEST(CallCapture, FormatChangesBetweenBuffersAreFollowed) {
    // Each buffer lasts 100 ms in its own format (4800 / 48000, 4410 / 44100, 1600 / 16000), so
    // each should give about 1600 samples at 16 kHz. The 40 samples of tolerance are for the
    // resampler.
    Rig rig(CallMediaKind::audio);
    rig.sound(float48Stereo, 4800);
    rig.sound({44100, 1, ToviPCMFormat::SampleType::signed16, true}, 4410);
    rig.sound({16000, 2, ToviPCMFormat::SampleType::float32, false}, 1600);
    ASSERT_EQ(rig.units.size(), 3u);
    for (const auto& unit : rig.units) EXPECT_NEAR(static_cast<double>(unit.size() / 2), 1600.0, 40.0);
}

TEST(CallCapture, NothingIsDeliveredAfterStop) {
    Rig rig(CallMediaKind::audio);
    // Fed directly and not through sound(), which would run the queue and leave nothing pending at
    // stop(). The size is 480 frames of 8 bytes.
    rig.capture->feed().audio(float48Stereo, Bytes(480 * 8), 480); // queued before stop
    rig.capture->stop();
    rig.capture->feed().audio(float48Stereo, Bytes(480 * 8), 480);
    rig.queue->runPending();
    EXPECT_EQ(rig.units.size(), 1u) << "work queued before stop finishes first";
    EXPECT_EQ(rig.device->stops, 1);
}

TEST(CallCapture, DeviceThatCannotStartFailsOnce) {
    auto queue = std::make_shared<ManualScheduler>();
    auto device = std::make_shared<FakeCaptureDevice::Shared>();
    // The start is refused and failed() is then called as well: two causes, but one report is
    // expected.
    device->refuse = true;
    int failures = 0;
    CallCapture capture(CallMediaKind::video, std::make_unique<FakeCaptureDevice>(device), nullptr, queue);
    capture.start([](Bytes) {}, [&] { ++failures; });
    queue->runPending();
    capture.feed().failed();
    queue->runPending();
    EXPECT_EQ(failures, 1);

    int noDevice = 0;
    // Having no device at all is reported through the same failure callback.
    CallCapture missing(CallMediaKind::audio, nullptr, nullptr, queue);
    missing.start([](Bytes) {}, [&] { ++noDevice; });
    queue->runPending();
    EXPECT_EQ(noDevice, 1);
}

TEST(CallCapture, PicturesAreRateLimitedScaledAndBounded) {
    Rig rig(CallMediaKind::video);
    auto picture = [&](int width, int height) {
        rig.capture->feed().picture(ToviImage::filled(width, height, 0, 0, 255));
        rig.queue->runPending();
    };
    // Scaled by a third to 640 x 360, which brings the longer side to 640; the smaller pictures
    // below keep their size.
    picture(1920, 1080);
    rig.queue->advance(Seconds(0.1));
    picture(1920, 1080); // 0.1 s after the last: dropped
    // Makes 0.125 s since the last accepted picture. The dropped one must not restart the
    // interval, or this next picture would be dropped too.
    rig.queue->advance(Seconds(0.025));
    picture(320, 240); // 0.125 s after the first
    rig.queue->advance(Seconds(0.125));
    picture(480, 640);
    EXPECT_EQ(rig.units.size(), 3u);
    // Three sizes for four pictures: the dropped one never reached the coder.
    EXPECT_EQ(rig.coder->sizes, (std::vector<std::pair<int, int>>{{640, 360}, {320, 240}, {480, 640}}));
    EXPECT_DOUBLE_EQ(rig.coder->lastQuality, 0.65);

    // The fake coder's own 6 bytes plus this padding land exactly on the limit, which is still
    // delivered.
    rig.coder->padding = 256000 - 6; // exactly 256000 bytes
    rig.queue->advance(Seconds(0.125));
    picture(64, 64);
    EXPECT_EQ(rig.units.size(), 4u);
    rig.coder->padding = 256001 - 6;
    rig.queue->advance(Seconds(0.125));
    picture(64, 64);
    EXPECT_EQ(rig.units.size(), 4u) << "a JPEG of 256001 bytes is not delivered";
}

TEST(CallCapture, AWrongKindOfUnitIsIgnored) {
    // The sound goes to a capture made for video, which must neither deliver it nor fail.
    Rig rig(CallMediaKind::video);
    rig.sound(float48Stereo, 480);
    EXPECT_TRUE(rig.units.empty());
}

TEST(CallCapture, RealQueueDeliversOnItsOwnThread) {
    auto device = std::make_shared<FakeCaptureDevice::Shared>();
    // These outlive the inner block because the capture's callback uses them from another thread.
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<Bytes> units;
    {
        // No queue is passed, so the capture runs on one of its own.
        CallCapture capture(CallMediaKind::audio, std::make_unique<FakeCaptureDevice>(device), nullptr);
        capture.start(
            [&](Bytes unit) {
                std::lock_guard lock(mutex);
                units.push_back(std::move(unit));
                arrived.notify_all();
            },
            [] {});
        // start() can return before the device is open, so wait up to half a second for it to have
        // a feed.
        for (int i = 0; i < 50 && !device->feed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_NE(device->feed, nullptr);
        capture.feed().audio({16000, 1, ToviPCMFormat::SampleType::signed16, true}, Bytes(320), 160);
        // Declared after the capture, so it unlocks first at the end of the block; a callback
        // waiting for the mutex can then finish while the capture is being destroyed.
        std::unique_lock lock(mutex);
        // The condition covers a unit that arrived before the wait began.
        arrived.wait_for(lock, std::chrono::seconds(5), [&] { return !units.empty(); });
    }
    EXPECT_EQ(units.size(), 1u);
    EXPECT_EQ(device->stops, 1) << "dropping the capture closes its device";
}
