// Right clicks through the key-store plug-in's secondary-press monitor: the window's secondary
// button events are offered to the monitor, whose reports become the Mac's right click or
// right-button drag; presses it turns down go to the overlay's own handling.
#include "SurfaceTestSupport.h"
#include "input/surfaces/InputOverlay.h"
#include "tovi/ToviMacPlugin.h"

namespace tovi {
namespace {

class SecondaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ToviMacPlugin::bundle() || !ToviMacPlugin::bundle()->observeSecondaryPointer()) {
            GTEST_SKIP() << "the key-store plug-in is not built";
        }
        window = testWindow();
        window->show();
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        overlay = new InputOverlay(window->contentItem(), clock);
        overlay->setSize({1000, 500});
        overlay->setVideoSize({1920, 1080});
        overlay->setAcceptHoverEvents(false); // hovering is not under test here
        overlay->sink.send = [this](const InputEvent& e) { rec.send(e); };
    }

    std::shared_ptr<ManualScheduler> clock = std::make_shared<ManualScheduler>();
    std::unique_ptr<QQuickWindow> window;
    InputOverlay* overlay = nullptr;
    Recorder rec;
};

TEST_F(SecondaryTest, RightClickAndDragOutOfThePicture) {
    QTest::mousePress(window.get(), Qt::RightButton, {}, {500, 125});
    EXPECT_EQ(window->mouseGrabberItem(), nullptr) << "the monitor took the press before the overlay saw it";
    QTest::mouseMove(window.get(), {990, 125});
    QTest::mouseRelease(window.get(), Qt::RightButton, {}, {990, 125});
    EXPECT_EQ(rec.take(), (Lines{"move 0.5000 0.2500", "rightDown 0.5000 0.2500", "move 1.0000 0.2500",
                                 "rightUp 1.0000 0.2500"}));
}

TEST_F(SecondaryTest, PressInTheBarIsLeftAlone) {
    QTest::mousePress(window.get(), Qt::RightButton, {}, {20, 125});
    EXPECT_EQ(window->mouseGrabberItem(), overlay) << "passed on to the window's own handling";
    QTest::mouseRelease(window.get(), Qt::RightButton, {}, {20, 125});
    EXPECT_EQ(rec.take(), Lines{});
}

TEST_F(SecondaryTest, HeldButtonIsReleasedWhenTheOverlayGoes) {
    QTest::mousePress(window.get(), Qt::RightButton, {}, {500, 125});
    QTest::mouseMove(window.get(), {611, 125});
    rec.take();
    overlay->setParentItem(nullptr);
    EXPECT_EQ(rec.take(), Lines{"rightUp 0.6249 0.2500"});
}

} // namespace
} // namespace tovi
