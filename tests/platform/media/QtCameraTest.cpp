// The camera capture on a real device; this machine may have none.
#include <gtest/gtest.h>

#include "tovi/media/CallCapture.h"

#include "MediaTestSupport.h"
#include "QtCamera.h"
#include "QtPictureCoder.h"

using namespace tovi;

TEST(QtCamera, DeliversJpegPicturesFromTheDefaultCamera) {
    if (!QtCamera::available()) GTEST_SKIP() << "no camera device on this machine";
    std::mutex mutex;
    std::vector<Bytes> pictures;
    int failures = 0;
    // Declared after the mutex, the list and the counter, so it is destroyed before them; its
    // callbacks hold references to all three.
    CallCapture capture(CallMediaKind::video, std::make_unique<QtCamera>(), std::make_shared<QtPictureCoder>());
    capture.start(
        [&](Bytes unit) {
            std::lock_guard lock(mutex);
            pictures.push_back(std::move(unit));
        },
        [&] {
            std::lock_guard lock(mutex);
            ++failures;
        });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
        {
            std::lock_guard lock(mutex);
            // A failure also ends the wait, so the check on the counter reports it without using
            // up the five seconds. The lock covers only this block, which leaves the callbacks
            // free to run during the sleep.
            if (pictures.size() >= 2 || failures) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::lock_guard lock(mutex);
    EXPECT_EQ(failures, 0);
    ASSERT_GE(pictures.size(), 2u);
    const auto thumb = QtPictureCoder().thumbnail(pictures[0], 640);
    ASSERT_TRUE(thumb);
    // The limit of 640 applies to the longer side, whichever way round the camera delivers its
    // pictures.
    EXPECT_LE(std::max(thumb->width, thumb->height), 640);
    EXPECT_LE(pictures[0].size(), CallCapture::maxPictureBytes);
}
