// The display item over a picture stream: the aspect-fit rectangle and the pointer sprite, which
// follows the stream's picture size. No window: the stream's decode queue is run by the test.

#include "support/VideoTestSupport.h"
#include "video/CursorSprite.h"
#include "video/HEVCDisplayView.h"

namespace tovi {
namespace {

using namespace tovi::testing;

// Registering during static initialisation puts the environment in place before RUN_ALL_TESTS()
// sets it up; googletest owns and deletes the object.
const auto* environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment("offscreen"));

class DisplayViewTest : public ::testing::Test {
protected:
    DisplayViewTest() { view.setStream(&stream); }

    // Runs the decode queue by hand, then the Qt events, three times over, so that work posted
    // from one side to the other gets its turn.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            queue->runPending();
            QCoreApplication::processEvents();
        }
    }

    std::shared_ptr<ManualScheduler> queue = std::make_shared<ManualScheduler>();
    // Declared after the queue it uses and before the view that points to it: members are
    // destroyed in reverse, so the view goes first.
    VideoStream stream{queue};
    HEVCDisplayView view;
};

TEST(VideoRect, AspectFitsAndCentres) {
    // The width limits the scale: 1080 * 1000 / 1920 = 562.5 high, and (1000 - 562.5) / 2 = 218.75
    // above.
    EXPECT_EQ(HEVCDisplayView::videoRect(QRectF(0, 0, 1000, 1000), QSizeF(1920, 1080)),
              QRectF(0, 218.75, 1000, 562.5));
    // The bounds' own origin counts: the picture is 100 wide in 200, so x is 10 + 50 = 60.
    EXPECT_EQ(HEVCDisplayView::videoRect(QRectF(10, 20, 200, 100), QSizeF(100, 100)), QRectF(60, 20, 100, 100));
    EXPECT_EQ(HEVCDisplayView::videoRect(QRectF(0, 0, 1000, 1000), QSizeF()), QRectF());
    EXPECT_EQ(HEVCDisplayView::videoRect(QRectF(), QSizeF(10, 10)), QRectF());
}

TEST_F(DisplayViewTest, SpriteFollowsThePointerClampedToThePicture) {
    view.setSize(QSizeF(1000, 1000));
    // The pointer is a fraction of the picture, and both parts lie outside 0 to 1; they end up as
    // 1 and 0 once there is a picture.
    view.setPointer(QPointF(1.2, -0.1));
    view.placeCursor();
    EXPECT_FALSE(view.cursorSprite()->isVisible()) << "no picture size yet";

    const auto hevc = fixtureStream("main8.hevc");
    // The parameter sets alone give the picture size; no picture is enqueued in this test.
    stream.apply(hevc.sets, false);
    settle();
    CursorSprite* sprite = view.cursorSprite();
    ASSERT_TRUE(sprite->isVisible());
    EXPECT_EQ(sprite->hotspotPosition(), QPointF(1000, 0)) << "right edge, top of the picture";

    // The anchor is the hotspot as a fraction of the stated size: 5 / 20 = 0.25 and 5 / 10 = 0.5.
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
    // No settle() follows, so the sprite has to be hidden by the time clear() returns.
    stream.clear();
    EXPECT_FALSE(sprite->isVisible()) << "clear() forgets the picture size";

    // The pointer set earlier survives clear(), so a new picture size is enough to bring the
    // sprite back.
    stream.apply(hevc.sets, false);
    settle();
    ASSERT_TRUE(sprite->isVisible());
    view.setStream(nullptr);
    EXPECT_FALSE(sprite->isVisible()) << "without a stream there is no picture to point at";
}

// A host may state any size; the sprite (a painted texture of its size) and the picture it keeps
// stay the size of a cursor.
TEST_F(DisplayViewTest, CursorSizesAreClampedToACursor) {
    struct Case {
        QSize image;
        QSizeF stated;
        QPointF hotspot;
        QSizeF drawn;
        QPointF anchor;
    };
    // The longer stated side is limited to 256 and the other follows: 30000 x 15000 becomes 256 x
    // 128. A hotspot outside the stated size is clamped before the division, so -10 and 300 in 256
    // x 256 give 0 and 1.
    const Case cases[] = {
        {{64, 64}, {32, 32}, {16, 8}, {32, 32}, {0.5, 0.25}},                     // an ordinary cursor
        {{4, 4}, {30000, 30000}, {15000, 0}, {256, 256}, {0.5, 0}},               // the bomb
        {{4, 4}, {30000, 15000}, {0, 15000}, {256, 128}, {0, 1}},                 // aspect kept
        {{2048, 2048}, {256, 256}, {-10, 300}, {256, 256}, {0, 1}},               // hotspot inside
    };
    for (const Case& c : cases) {
        QImage image(c.image, QImage::Format_ARGB32);
        image.fill(Qt::red);
        view.setCursorShape(CursorImage{image, c.hotspot, c.stated});
        CursorSprite* sprite = view.cursorSprite();
        EXPECT_EQ(sprite->spriteSize(), c.drawn) << c.stated.width() << " x " << c.stated.height();
        EXPECT_EQ(sprite->anchor(), c.anchor) << c.stated.width() << " x " << c.stated.height();
        // The item may be slightly larger than the sprite it draws, by 6 at most in each
        // direction.
        EXPECT_LE(sprite->width(), CursorSprite::largestSize + 6);
        EXPECT_LE(sprite->height(), CursorSprite::largestSize + 6);
    }
}

} // namespace
} // namespace tovi
