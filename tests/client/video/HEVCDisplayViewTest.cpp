// The display item over a picture stream: the aspect-fit rectangle and the pointer sprite, which
// follows the stream's picture size. No window: the stream's decode queue is run by the test.

#include "support/VideoTestSupport.h"
#include "video/CursorSprite.h"
#include "video/HEVCDisplayView.h"

namespace tovi {
namespace {

using namespace tovi::testing;

const auto* environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment("offscreen"));

class DisplayViewTest : public ::testing::Test {
protected:
    DisplayViewTest() { view.setStream(&stream); }

    void settle() {
        for (int i = 0; i < 3; ++i) {
            queue->runPending();
            QCoreApplication::processEvents();
        }
    }

    std::shared_ptr<ManualScheduler> queue = std::make_shared<ManualScheduler>();
    VideoStream stream{queue};
    HEVCDisplayView view;
};

TEST(VideoRect, AspectFitsAndCentres) {
    EXPECT_EQ(HEVCDisplayView::videoRect(QRectF(0, 0, 1000, 1000), QSizeF(1920, 1080)),
              QRectF(0, 218.75, 1000, 562.5));
    EXPECT_EQ(HEVCDisplayView::videoRect(QRectF(10, 20, 200, 100), QSizeF(100, 100)), QRectF(60, 20, 100, 100));
    EXPECT_EQ(HEVCDisplayView::videoRect(QRectF(0, 0, 1000, 1000), QSizeF()), QRectF());
    EXPECT_EQ(HEVCDisplayView::videoRect(QRectF(), QSizeF(10, 10)), QRectF());
}

TEST_F(DisplayViewTest, SpriteFollowsThePointerClampedToThePicture) {
    view.setSize(QSizeF(1000, 1000));
    view.setPointer(QPointF(1.2, -0.1));
    view.placeCursor();
    EXPECT_FALSE(view.cursorSprite()->isVisible()) << "no picture size yet";

    const auto hevc = fixtureStream("main8.hevc");
    stream.apply(hevc.sets, false);
    settle();
    CursorSprite* sprite = view.cursorSprite();
    ASSERT_TRUE(sprite->isVisible());
    EXPECT_EQ(sprite->hotspotPosition(), QPointF(1000, 0)) << "right edge, top of the picture";

    CursorImage shape{QImage(20, 10, QImage::Format_ARGB32), QPointF(5, 5), QSizeF(20, 10)};
    view.setPointer(QPointF(0.5, 0.5));
    view.setCursorShape(shape);
    EXPECT_EQ(sprite->hotspotPosition(), QPointF(500, 500));
    EXPECT_EQ(sprite->anchor(), QPointF(0.25, 0.5));
    view.setCursorShape(std::nullopt);
    EXPECT_EQ(sprite->spriteSize(), QSizeF(12, 19.2)) << "the built-in arrow";
    EXPECT_EQ(sprite->hotspotPosition(), QPointF(500, 500));

    view.setPointer(std::nullopt);
    view.placeCursor();
    EXPECT_FALSE(sprite->isVisible());
    view.setPointer(QPointF(0.5, 0.5));
    view.placeCursor();
    ASSERT_TRUE(sprite->isVisible());
    stream.clear();
    EXPECT_FALSE(sprite->isVisible()) << "clear() forgets the picture size";

    stream.apply(hevc.sets, false);
    settle();
    ASSERT_TRUE(sprite->isVisible());
    view.setStream(nullptr);
    EXPECT_FALSE(sprite->isVisible()) << "without a stream there is no picture to point at";
}

} // namespace
} // namespace tovi
