// The microphone lent to the Mac: conversion to 48 kHz mono 16-bit, 1920-byte chunks with the
// rest carried over, one run at a time, and the error texts of every failed start.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tovi/media/ToviMicCapture.h"

using namespace tovi;

namespace {

using T = ToviPCMFormat::SampleType;

// Stands in for the system's microphone. The capture takes ownership of the FakeInput, so
// everything a test sets or reads lives in Shared, which the test holds too and which outlasts the
// input.
struct FakeInput final : MicInput {
    struct Shared {
        std::optional<ToviPCMFormat> format = ToviPCMFormat{48000, 1, T::signed16, true};
        std::optional<std::string> openFailure;
        // Set only by a successful open and cleared by close, so a non-null feed means that the
        // input is open.
        CallCaptureFeed* feed = nullptr;
        int opens = 0, closes = 0;
    };
    explicit FakeInput(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    std::optional<ToviPCMFormat> format() override { return shared_->format; }
    std::optional<std::string> open(CallCaptureFeed& feed) override {
        // Counted before the failure check, so refused attempts count as opens too.
        ++shared_->opens;
        if (shared_->openFailure) return shared_->openFailure;
        shared_->feed = &feed;
        return std::nullopt;
    }
    void close() override {
        ++shared_->closes;
        shared_->feed = nullptr;
    }
    std::shared_ptr<Shared> shared_;
};

// Answers only when the test says so.
struct HeldPermission final : ToviCapturePermission {
    // Requests pile up here unanswered until a test calls one, which lets it change things between
    // the question and the answer.
    std::vector<Answer> waiting;
    void request(CallMediaKind, Answer answer) override { waiting.push_back(std::move(answer)); }
};

// One capture with its fakes and everything it delivered. The capture is made at the first start,
// so a test must change `input` or replace `permission` before that; a permission swapped in later
// would not reach it.
struct Rig {
    std::shared_ptr<ManualScheduler> main = std::make_shared<ManualScheduler>();
    std::shared_ptr<FakeInput::Shared> input = std::make_shared<FakeInput::Shared>();
    std::shared_ptr<ToviCapturePermission> permission = std::make_shared<ToviGrantedCapturePermission>();
    std::shared_ptr<ToviMicCapture> capture;
    std::vector<Bytes> chunks;
    std::vector<std::string> errors;

    void make() { capture = ToviMicCapture::create(main, std::make_unique<FakeInput>(input), permission); }
    void start() {
        if (!capture) make();
        capture->start([this](Bytes chunk) { chunks.push_back(std::move(chunk)); },
                       [this](std::string text) { errors.push_back(std::move(text)); });
        // Runs what the start queued on the main scheduler, so tests can look at running() and
        // errors as soon as start() returns.
        main->runPending();
    }
    // `frames` frames of a 440 Hz tone at amplitude 0.5, continuing from `position`.
    void sound(const ToviPCMFormat& format, std::size_t frames) {
        // Holds all channels: 333 frames of 16-bit stereo take 333 * 2 * 2 = 1332 bytes.
        Bytes samples(frames * format.channels * format.bytesPerSample());
        for (std::size_t i = 0; i < frames; ++i, ++position) {
            const double v = 0.5 * std::sin(2 * M_PI * 440 * static_cast<double>(position) / format.sampleRate);
            for (int c = 0; c < format.channels; ++c) {
                // Interleaved samples lie frame by frame, planar ones channel by channel. For
                // frame 5, channel 1 of 333 stereo frames the index is 11 interleaved and 338
                // planar.
                const std::size_t index = format.interleaved ? i * format.channels + c : c * frames + i;
                if (format.sampleType == T::float32) {
                    const float f = static_cast<float>(v);
                    // memcpy because the byte buffer is not an array of floats; index counts
                    // samples, hence the factor of the sample size.
                    std::memcpy(samples.data() + index * 4, &f, 4);
                } else {
                    const auto s = static_cast<std::int16_t>(std::lround(v * 32767));
                    std::memcpy(samples.data() + index * 2, &s, 2);
                }
            }
        }
        // Hands the samples straight to the capture's feed, not through FakeInput's pointer, so
        // sound can also be sent after a stop, when that pointer is null.
        capture->feed().audio(format, samples, frames);
    }
    std::size_t bytes() const {
        std::size_t total = 0;
        for (const auto& chunk : chunks) total += chunk.size();
        return total;
    }
    // Rising zero crossings per second over every chunk.
    double frequency() const {
        std::vector<std::int16_t> s;
        // Puts the 16-bit samples together low byte first: FF FF gives 65535, which the cast turns
        // into -1.
        for (const auto& chunk : chunks)
            for (std::size_t i = 0; i + 1 < chunk.size(); i += 2) s.push_back(static_cast<std::int16_t>(chunk[i] | chunk[i + 1] << 8));
        int crossings = 0;
        for (std::size_t i = 1; i < s.size(); ++i)
            if (s[i - 1] < 0 && s[i] >= 0) ++crossings;
        // Crossings divided by the duration, which is samples / 48000. 440 crossings in 48000
        // samples give 440 Hz; no samples give 0 instead of a division by zero.
        return s.empty() ? 0 : crossings * 48000.0 / static_cast<double>(s.size());
    }
    // Counts frames over all calls of sound(), so the tone keeps its phase from one buffer to the
    // next and adds no false crossings at the seams.
    std::size_t position = 0;
};

} // namespace

TEST(ToviMicCapture, InputsBecomeEqualChunksOf48kMono) {
    // 1024 * 48000 / 44100 is 1114 in whole frames, and 64 spare frames make 1178.
    EXPECT_EQ(ToviMicCapture::outputCapacity(1024, 44100), 1178u);
    // 10 + 64 would be 74, so the lower limit of 256 applies.
    EXPECT_EQ(ToviMicCapture::outputCapacity(10, 48000), 256u);
    // A rate of 0 counts as 1, which avoids dividing by zero.
    EXPECT_EQ(ToviMicCapture::outputCapacity(1024, 0), 1024u * 48000 + 64);

    struct Row {
        ToviPCMFormat format;
        std::size_t framesPerBuffer;
    };
    // The rows cover a rate change up from 44100 and from 16000, stereo mixed down to mono, float
    // and 16-bit samples, and planar as well as interleaved layout. The buffer sizes do not match
    // the 960 frames of a chunk, so bytes must be carried over.
    const Row rows[] = {
        {{44100, 1, T::float32, true}, 1024},
        {{48000, 2, T::float32, true}, 1024},
        {{16000, 2, T::signed16, false}, 333},
        {{48000, 1, T::signed16, true}, 700},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.format.sampleRate);
        Rig rig;
        rig.input->format = row.format;
        rig.start();
        ASSERT_TRUE(rig.capture->running());
        const auto buffers = static_cast<std::size_t>(std::ceil(row.format.sampleRate / row.framesPerBuffer)); // 1 s
        for (std::size_t i = 0; i < buffers; ++i) rig.sound(row.format, row.framesPerBuffer);
        // Chunks are never short: what does not fill one stays inside the capture.
        for (const auto& chunk : rig.chunks) EXPECT_EQ(chunk.size(), ToviMicCapture::chunkBytes);
        // One second of sound in, about one second out: the rest waits for the next buffer.
        EXPECT_NEAR(static_cast<double>(rig.bytes()), 96000.0 * (buffers * row.framesPerBuffer) / row.format.sampleRate, 1920 + 200);
        // The byte count alone would not notice wrong samples. The pitch does: a wrong rate or a
        // misread channel layout shifts the zero crossings away from 440.
        EXPECT_NEAR(rig.frequency(), 440, 5);
        EXPECT_TRUE(rig.errors.empty());
    }
}

TEST(ToviMicCapture, PendingBytesNeverOutliveARun) {
    Rig rig;
    const ToviPCMFormat format{48000, 1, T::signed16, true};
    rig.start();
    rig.sound(format, 959); // 1918 bytes: not a chunk yet
    EXPECT_TRUE(rig.chunks.empty());
    // One more frame brings the 1918 bytes to exactly 1920, so a full chunk goes out at once and
    // nothing is left over.
    rig.sound(format, 1);
    ASSERT_EQ(rig.chunks.size(), 1u);

    rig.sound(format, 900);
    // Compared as a difference, so that closes before the stop do not matter here.
    const int closes = rig.input->closes;
    rig.capture->stop();
    EXPECT_EQ(rig.input->closes, closes + 1);
    EXPECT_FALSE(rig.capture->running());
    rig.sound(format, 2000); // after the stop: dropped
    rig.start();
    rig.sound(format, 100); // 200 bytes: with the 1800 of the last run it would make a chunk
    EXPECT_EQ(rig.chunks.size(), 1u);
    // 100 + 860 frames are 1920 bytes, all from the new run, so the second chunk comes exactly
    // now.
    rig.sound(format, 860);
    EXPECT_EQ(rig.chunks.size(), 2u);
}

TEST(ToviMicCapture, ASecondStartIsIgnored) {
    Rig rig;
    rig.start();
    int second = 0;
    // Both callbacks of the second start raise the same counter: it must neither receive sound nor
    // be told of an error.
    rig.capture->start([&](Bytes) { ++second; }, [&](std::string) { ++second; });
    rig.main->runPending();
    EXPECT_EQ(rig.input->opens, 1);
    // 960 frames make one chunk, and it still goes to the callback of the first start.
    rig.sound({48000, 1, T::signed16, true}, 960);
    EXPECT_EQ(rig.chunks.size(), 1u);
    EXPECT_EQ(second, 0);
}

TEST(ToviMicCapture, EveryFailedStartSaysWhy) {
    struct Row {
        const char* name;
        std::function<void(Rig&)> arrange;
        std::string text;
    };
    // Copied into strings because the last row appends the input's own reason, giving startFailed
    // + "busy".
    const std::string refused(ToviMicCapture::permissionRefused), none(ToviMicCapture::noInput),
        converter(ToviMicCapture::noConverter), failed(ToviMicCapture::startFailed);
    struct Refusing final : ToviCapturePermission {
        void request(CallMediaKind, Answer answer) override { answer(false); }
    };
    // Each row spoils one thing in a fresh Rig before its capture exists. Zero channels and a zero
    // rate count as no input, while nine channels are a format that exists but cannot be
    // converted, which has its own text.
    const Row rows[] = {
        {"permission refused", [](Rig& r) { r.permission = std::make_shared<Refusing>(); }, refused},
        {"no input", [](Rig& r) { r.input->format.reset(); }, none},
        {"no channels", [](Rig& r) { r.input->format = ToviPCMFormat{48000, 0, T::float32, true}; }, none},
        {"no rate", [](Rig& r) { r.input->format = ToviPCMFormat{0, 1, T::float32, true}; }, none},
        {"no converter", [](Rig& r) { r.input->format = ToviPCMFormat{48000, 9, T::float32, false}; }, converter},
        {"input does not open", [](Rig& r) { r.input->openFailure = "busy"; }, failed + "busy"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        row.arrange(rig);
        rig.start();
        // Comparing the whole list also proves that the error is reported once.
        EXPECT_EQ(rig.errors, std::vector<std::string>{row.text});
        EXPECT_FALSE(rig.capture->running());
        // Null means that the input never opened or was closed again, so a failed start leaves no
        // microphone open.
        EXPECT_EQ(rig.input->feed, nullptr);
    }
}

TEST(ToviMicCapture, ALostInputEndsTheRunAndAGoneCaptureDoesNothing) {
    Rig rig;
    rig.start();
    ASSERT_NE(rig.input->feed, nullptr);
    rig.input->feed->failed();
    // The loss is handled once the main queue has run, not necessarily inside failed().
    rig.main->runPending();
    EXPECT_EQ(rig.errors, std::vector<std::string>{std::string(ToviMicCapture::noInput)});
    EXPECT_FALSE(rig.capture->running());
    // Only close() clears the feed, so this shows that the lost input was closed as well.
    EXPECT_EQ(rig.input->feed, nullptr);

    // The permission answers after the capture's owner let it go: nothing starts.
    Rig late;
    // Kept in its own pointer because the test needs `waiting`, which Rig's base-class pointer
    // does not offer.
    auto held = std::make_shared<HeldPermission>();
    late.permission = held;
    late.start();
    ASSERT_EQ(held->waiting.size(), 1u);
    // The stored answer outlives this and must not keep the capture alive or touch it once it is
    // gone.
    late.capture.reset();
    held->waiting[0](true);
    late.main->runPending();
    // Even a granted permission opens nothing now, and no error is reported, since nobody is left
    // to hear it.
    EXPECT_EQ(late.input->opens, 0);
    EXPECT_TRUE(late.errors.empty());
}
