// The trackpad on a 300 x 200 surface: relative cursor movement with the dead zone and the gain,
// re-seeding from the pointer feed, clicks with latched modifiers, the held-finger drag,
// two-finger scrolling with momentum on a virtual 60 Hz clock, and silencing by three fingers.
#include <QImage>
#include <QPainter>
#include <QWheelEvent>

#include "SurfaceTestSupport.h"
#include "input/surfaces/InputOverlay.h"
#include "input/surfaces/Trackpad.h"
#include "input/surfaces/TrackpadSurface.h"

namespace tovi {
namespace {

using S = QEventPoint::State;

// Synthetic touches go to a pad in a test window, and the recorder turns each event the pad emits
// into a text line that the tests compare in order. Two clocks run apart: ms stamps the touches
// and so sets finger speed, while the manual scheduler fires the hold and the momentum steps.
// Taking the recorded lines also empties the recorder, so each check covers just what came after
// the previous one. With the default feed the cursor starts at 0.5, 0.5.
class PadTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = testWindow({300, 200});
        pad = new TrackpadSurface(window->contentItem(), clock);
        pad->setSize({300, 200});
        pad->sink.send = [this](const InputEvent& e) { rec.send(e); };
        // Reads the fixture's field at each call, so a test can change the feed between two
        // touches.
        pad->feed = [this] { return feed; };
    }
    void down(int id, QPointF at) { touch(pad, QEvent::TouchBegin, {{id, S::Pressed, at}}, ms); }
    // The time advances before the event is built, so successive moves lie 10 ms apart; a landing
    // keeps the current time.
    void move(int id, QPointF at) { touch(pad, QEvent::TouchUpdate, {{id, S::Updated, at}}, ms += 10); }
    void up(int id, QPointF at) { touch(pad, QEvent::TouchEnd, {{id, S::Released, at}}, ms += 10); }
    // Both fingers share one state and one event, so they land and lift together. The step is the
    // time since the previous event and sets the scroll speed.
    void two(S state, QPointF a, QPointF b, quint64 step = 10) {
        const auto type = state == S::Pressed ? QEvent::TouchBegin : state == S::Released ? QEvent::TouchEnd
                                                                                           : QEvent::TouchUpdate;
        touch(pad, type, {{1, state, a}, {2, state, b}}, ms += step);
    }

    std::shared_ptr<ManualScheduler> clock = std::make_shared<ManualScheduler>();
    std::unique_ptr<QQuickWindow> window;
    // Created under the window's content item, hence a plain pointer with no delete here.
    TrackpadSurface* pad = nullptr;
    PadFeed feed;
    quint64 ms = 1000;
    Recorder rec;
};

TEST_F(PadTest, FingerMovesTheCursorRelatively) {
    down(1, {100, 100});
    move(1, {101.5, 100});
    EXPECT_EQ(rec.take(), Lines{}) << "inside the 2-point dead zone";
    move(1, {103, 100});
    EXPECT_EQ(rec.take(), Lines{"move 0.5125 0.5000"}) << "3 points, measured from the landing";
    move(1, {163, 100});
    EXPECT_EQ(rec.take(), Lines{"move 0.7625 0.5000"}) << "60 / 300 x 1.25";
    move(1, {300, 100});
    EXPECT_EQ(rec.take(), Lines{"move 1.0000 0.5000"}) << "held at the edge";
    up(1, {300, 100});
    // The span replaces the 200-point height as the divisor: 40 points give 0.125 here, where the
    // height would give 0.25. The check below also shows that lifting after a move sent no click,
    // and that the cursor keeps its place between touches.
    pad->verticalSpan = 400;
    down(1, {100, 100});
    move(1, {100, 140});
    EXPECT_EQ(rec.take(), Lines{"move 1.0000 0.6250"}) << "40 / 400 x 1.25";
}

TEST_F(PadTest, ReseededCursorFollowsTheMacPointer) {
    // The cursor starts from the feed's point: 0.2 + 30 / 300 x 1.25 = 0.325.
    feed = {InputPoint{0.2, 0.3}, 1};
    down(1, {100, 100});
    move(1, {130, 100});
    EXPECT_EQ(rec.take(), Lines{"move 0.3250 0.3000"});
    // The number changes along with the point, and the pad takes the new point even in mid-touch:
    // 0.9 + 0.125 is held at 1, where going on from 0.325 would give 0.45.
    feed = {InputPoint{0.9, 0.9}, 2}; // the Mac pointer moved by other means
    move(1, {160, 100});
    EXPECT_EQ(rec.take(), Lines{"move 1.0000 0.9000"});
}

TEST_F(PadTest, TapsClickWithLatchedModifiers) {
    int consumed = 0;
    pad->onModifiersConsumed = [&] { ++consumed; };
    down(1, {100, 100});
    up(1, {100, 100});
    EXPECT_EQ(rec.take(), (Lines{"leftDown 0.5000 0.5000", "leftUp 0.5000 0.5000"}));
    // The modifier's key goes down before the button and comes up after it, so the whole click
    // lies inside it. The latch serves one click: the plain tap before did not count as consuming,
    // and the two-finger tap below goes out without a key.
    pad->latchedModifiers = KeyModifiers::command;
    down(1, {100, 100});
    up(1, {100, 100});
    EXPECT_EQ(rec.take(), (Lines{"key 227 down 1048576", "leftDown 0.5000 0.5000", "leftUp 0.5000 0.5000",
                                 "key 227 up 0"}));
    EXPECT_EQ(consumed, 1);
    EXPECT_TRUE(pad->latchedModifiers.isEmpty());
    // Two fingers that land and lift without moving click right at the cursor, not between the
    // fingers.
    two(S::Pressed, {100, 100}, {150, 100});
    two(S::Released, {100, 100}, {150, 100});
    EXPECT_EQ(rec.take(), (Lines{"rightDown 0.5000 0.5000", "rightUp 0.5000 0.5000"}));
}

// The pad says "拖移游標 · 輕點一下 · 雙指捲動" to the mouse as well: a drag moves the cursor, a
// click taps, the right button clicks right, the wheel scrolls at the cursor.
TEST_F(PadTest, TheMouseIsOneFingerOnThePad) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    feed = {InputPoint{0.5, 0.5}, 1};
    QTest::mousePress(window.get(), Qt::LeftButton, {}, {100, 100});
    // One jump of 63 points adds 63 / 300 x 1.25 = 0.2625, the same place the finger reached above
    // in steps of 3 and 60.
    QTest::mouseMove(window.get(), {163, 100});
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, {163, 100});
    EXPECT_EQ(rec.take(), Lines{"move 0.7625 0.5000"}) << "60 / 300 x 1.25 past the landing's dead zone";
    feed = {InputPoint{0.7625, 0.5}, 1}; // the session's feed notes the move it sent
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, {200, 50}, 100);
    // Longer than the 0.45 seconds that start a held drag, so a hold still pending after the
    // release would show up as a second leftDown.
    clock->advance(Seconds(0.5));
    EXPECT_EQ(rec.take(), (Lines{"leftDown 0.7625 0.5000", "leftUp 0.7625 0.5000"})) << "a click clicks where the cursor is";
    QTest::mouseClick(window.get(), Qt::RightButton, {}, {200, 50}, 100);
    EXPECT_EQ(rec.take(), (Lines{"rightDown 0.7625 0.5000", "rightUp 0.7625 0.5000"}));
    // Qt counts 120 for one ordinary wheel notch. The 40 points it stands for are divided by the
    // 200-point height, giving 0.2. Without a scroll phase there is one scroll line and no began
    // or ended around it.
    QWheelEvent wheel({150, 100}, window->mapToGlobal(QPoint(150, 100)), {}, {0, -120}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window.get(), &wheel);
    EXPECT_EQ(rec.take(), Lines{"scroll 0.7625 0.5000 0.0000 -0.2000"}) << "a wheel step scrolls as a 40-point two-finger move";
}

TEST_F(PadTest, HeldFingerDrags) {
    down(1, {100, 100});
    // Only the scheduler moves, not the touch time: the hold is a timer, and the button goes down
    // while the finger still rests.
    clock->advance(Seconds(0.45));
    EXPECT_EQ(rec.take(), Lines{"leftDown 0.5000 0.5000"});
    move(1, {130, 100});
    up(1, {130, 100});
    EXPECT_EQ(rec.take(), (Lines{"move 0.6250 0.5000", "leftUp 0.6250 0.5000"}));
}

TEST_F(PadTest, TwoFingersScrollAndCoast) {
    two(S::Pressed, {100, 50}, {150, 50});
    // Ten updates of 2 points each. The total must be the full 20 points, so nothing of the travel
    // is lost at the start.
    for (int y = 52; y <= 70; y += 2) two(S::Updated, {100, double(y)}, {150, double(y)});
    auto log = rec.take();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "began 0.5000 0.5000");
    double sum = 0;
    for (const auto& l : log) {
        // The last field is the vertical amount. Lines carry four decimals, hence the tolerance on
        // the sum.
        if (l.rfind("scroll", 0) == 0) sum += std::stod(l.substr(l.rfind(' ')));
    }
    EXPECT_NEAR(sum, 0.1, 1e-4) << "20 points on a 200-point surface";
    // Lifting at 2 points per 10 ms (200 points per second) coasts; the first step is v / 60.
    two(S::Released, {100, 70}, {150, 70});
    log = rec.take();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "ended 0.5000 0.5000");
    EXPECT_EQ(log[1], "momentumBegan 0.5000 0.5000");
    EXPECT_EQ(log[2], "scroll 0.5000 0.5000 0.0000 0.0167");
    // One frame at a time for about 1.7 seconds, by which time the coasting must have ended by
    // itself.
    for (int i = 0; i < 100; ++i) clock->advance(Seconds(1.0 / 60));
    EXPECT_EQ(rec.take().back(), "momentumEnded 0.5000 0.5000");
}

TEST_F(PadTest, SlowLiftGetsNoMomentum) {
    two(S::Pressed, {100, 50}, {150, 50});
    // The same 20 points as above at half the speed, so speed alone decides about momentum.
    for (int y = 51; y <= 70; ++y) two(S::Updated, {100, double(y)}, {150, double(y)}, 10); // 100 points per second
    rec.take();
    two(S::Released, {100, 70}, {150, 70});
    EXPECT_EQ(rec.take(), Lines{"ended 0.5000 0.5000"});
}

TEST_F(PadTest, ThreeFingersSilenceEverything) {
    // Short and without movement, so with one or two fingers this would have been a click.
    touch(pad, QEvent::TouchBegin, {{1, S::Pressed, {50, 100}}, {2, S::Pressed, {100, 100}}, {3, S::Pressed, {150, 100}}},
          ms);
    touch(pad, QEvent::TouchEnd, {{1, S::Released, {50, 100}}, {2, S::Released, {100, 100}}, {3, S::Released, {150, 100}}},
          ms += 20);
    EXPECT_EQ(rec.take(), Lines{});
}

TEST_F(PadTest, PicturePadMovesTheOwnPointer) {
    auto overlayWindow = testWindow();
    auto* overlay = new InputOverlay(overlayWindow->contentItem(), clock);
    overlay->setSize({1000, 500});
    overlay->setVideoSize({1920, 1080});
    overlay->sink.send = [this](const InputEvent& e) { rec.send(e); };
    rec.ownPointer = true;
    overlay->setOwnPointer = [this](std::optional<InputPoint> at, PointerPresence::Origin o) { rec.own(at, o); };
    // An empty feed puts the cursor in the middle of the picture.
    overlay->setPicturePad([] { return PadFeed{}; });
    auto* picture = overlay->picturePad();
    ASSERT_NE(picture, nullptr);
    // The pad covers the fitted picture, not the overlay: 500 x 16 / 9 = 888.89 wide, with half of
    // the remaining 111.11 on the left.
    EXPECT_NEAR(picture->x(), 55.5556, 1e-3);
    EXPECT_NEAR(picture->width(), 888.8889, 1e-3);
    touch(picture, QEvent::TouchBegin, {{1, S::Pressed, {100, 100}}}, 0);
    touch(picture, QEvent::TouchEnd, {{1, S::Released, {100, 100}}}, 10);
    // The own pointer is placed before the button goes down.
    EXPECT_EQ(rec.take(), (Lines{"own pictureTrackpad 0.5000 0.5000", "leftDown 0.5000 0.5000", "leftUp 0.5000 0.5000"}));
    overlay->setPicturePad(nullptr);
    EXPECT_EQ(overlay->picturePad(), nullptr);
}

TEST(TrackpadDrawing, DotsStrictlyInside) {
    // Centres start at 9 and repeat every 18 points: 9 and 27 fit in 40 but 45 does not, and in a
    // height of 20 only 9 fits.
    EXPECT_EQ(Trackpad::dotCentres({40, 20}), (std::vector<QPointF>{{9, 9}, {27, 9}}));
    EXPECT_TRUE(Trackpad::dotCentres({9, 9}).empty()) << "a centre on the edge is not inside";
}

TEST(TrackpadDrawing, ClippedToThePixelShape) {
    Trackpad trackpad;
    trackpad.setSize({120, 80});
    QImage image(120, 80, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    trackpad.paint(&painter);
    // Painting must be finished before the pixels are read.
    painter.end();
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "the corner is cut";
    EXPECT_EQ(qAlpha(image.pixel(60, 4)), 255);
    EXPECT_EQ(trackpad.surface()->size(), QSizeF(120, 80)) << "the surface fills the pad";
}

} // namespace
} // namespace tovi
