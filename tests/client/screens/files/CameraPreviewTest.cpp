// The call's camera seen here too: every picture still reaches the call, about ten a second reach
// the preview on the main thread, the microphone passes untouched, and a stop clears the preview.

#include <gtest/gtest.h>

#include "screens/files/CameraPreview.h"

namespace tovi {
namespace {

struct Camera final : CallCaptureDevice {
    CallCaptureFeed** feed;
    bool* stopped;
    Camera(CallCaptureFeed** f, bool* s) : feed(f), stopped(s) {}
    bool start(CallCaptureFeed& f) override { return *feed = &f, true; }
    void stop() override { *stopped = true; }
};

struct Call final : CallCaptureFeed {
    int pictures = 0, failures = 0;
    void audio(const ToviPCMFormat&, ByteView, std::size_t) override {}
    void picture(ToviImage) override { ++pictures; }
    void failed() override { ++failures; }
};

TEST(CameraPreview, ThePreviewSeesTheCallsCameraNowAndThenAndIsClearedWhenItStops) {
    auto main = std::make_shared<ManualScheduler>();
    auto preview = std::make_shared<CameraPreview>(main);
    CallCaptureFeed* feed = nullptr;
    bool stopped = false;
    int madeMicrophones = 0;
    auto devices = preview->wrap([&](CallMediaKind kind) -> std::unique_ptr<CallCaptureDevice> {
        if (kind == CallMediaKind::audio) return ++madeMicrophones, nullptr;
        return std::make_unique<Camera>(&feed, &stopped);
    });
    EXPECT_EQ(devices(CallMediaKind::audio), nullptr) << "the microphone is the platform's own";
    EXPECT_EQ(madeMicrophones, 1);

    std::vector<std::optional<ToviImage>> seen;
    int owner = 0, other = 0;
    preview->observe(&owner, [&](const std::optional<ToviImage>& picture) { seen.push_back(picture); });
    preview->forget(&other); // an earlier panel going away leaves the current one observing

    auto camera = devices(CallMediaKind::video);
    Call call;
    ASSERT_TRUE(camera->start(call));
    ASSERT_NE(feed, nullptr);
    feed->picture(ToviImage::filled(4, 2, 1, 2, 3));
    feed->picture(ToviImage::filled(4, 2, 9, 9, 9)); // within the interval: the call's only
    feed->failed();
    EXPECT_EQ(call.pictures, 2);
    EXPECT_EQ(call.failures, 1);
    EXPECT_TRUE(seen.empty()) << "announced on the main thread";
    main->runPending();
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_TRUE(seen[0]);
    EXPECT_EQ(*seen[0], ToviImage::filled(4, 2, 1, 2, 3));

    camera->stop();
    EXPECT_TRUE(stopped);
    main->runPending();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[1]);
    EXPECT_FALSE(preview->latest());

    preview->forget(&owner);
    feed->picture(ToviImage::filled(4, 2, 1, 2, 3));
    main->runPending();
    EXPECT_EQ(seen.size(), 2u) << "nobody observes any more";
}

} // namespace
} // namespace tovi
