// The overlay's pointer side on a 1000 x 500 overlay showing a 1920 x 1080 picture (888.9 x 500
// points, 55.6 points of bar on each side): taps, presses, mouse clicks and drags, scrolling from
// fingers, wheels and touchpads, momentum on a virtual 60 Hz clock, strokes, pen and hover.
#include <QKeyEvent>
#include <QTabletEvent>
#include <QWheelEvent>

#include "SurfaceTestSupport.h"
#include "input/surfaces/InputOverlay.h"

namespace tovi {
namespace {

using S = QEventPoint::State;

// Holds one overlay, a hand-driven clock and a recorder. A test feeds synthetic events, some
// straight to the overlay and some through the window, then compares `rec.take()` with the exact
// lines it expects. With this geometry a point x is logged as (x - 55.6) / 888.9 and y as y / 500,
// so (500, 125) reads "0.5000 0.2500".
class OverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = testWindow();
        overlay = new InputOverlay(window->contentItem(), clock);
        overlay->setSize({1000, 500});
        overlay->setVideoSize({1920, 1080});
        // The callbacks all write to the one recorder, so the order between input, gesture and
        // own-pointer lines is checked as well as their content. `sendPencil` stays unset here;
        // the pen tests that want samples set it themselves.
        overlay->sink.send = [this](const InputEvent& e) { rec.send(e); };
        overlay->sink.sendGesture = [this](const TrackpadGesture& g) { return rec.gesture(g); };
        overlay->setOwnPointer = [this](std::optional<InputPoint> at, PointerPresence::Origin o) { rec.own(at, o); };
    }
    // Members are destroyed in reverse order, so `rec` would go before `window`. Ending the window
    // here keeps the log alive for anything the callbacks, which capture `this`, still write while
    // the window goes down.
    void TearDown() override { window.reset(); }

    // One finger pressed, moved along `path` every `stepMs` and lifted at its end.
    void finger(std::vector<QPointF> path, quint64 stepMs, quint64 startMs = 0, int id = 1) {
        quint64 t = startMs;
        touch(overlay, QEvent::TouchBegin, {{id, S::Pressed, path.front()}}, t);
        // The time moves on before each update is sent, and the lift below reuses the last
        // update's time. A path therefore ends at full speed, with no pause that would lower the
        // speed measured at the lift. `path` needs at least one point; a single point makes a tap
        // without updates.
        for (std::size_t i = 1; i < path.size(); ++i) touch(overlay, QEvent::TouchUpdate, {{id, S::Updated, path[i]}}, t += stepMs);
        touch(overlay, QEvent::TouchEnd, {{id, S::Released, path.back()}}, t);
    }
    // Goes straight to the overlay, past the window's hit testing and grabbing. A press reports
    // its own button as held; moves and releases report what the caller passes in `buttons`, so a
    // drag has to name the held button.
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons = {}) {
        QMouseEvent event(type, at, at, button, type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(overlay, &event);
    }
    // The mouse moved, as the window receives it; Qt Quick hovers the overlay from it.
    void hoverTo(QPointF at) {
        QMouseEvent event(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &event);
    }
    // The timestamp is set by hand because the scroll speed is worked out from event times, and
    // these events are sent with no real time between them.
    void wheel(QPointF at, QPoint pixels, QPoint angle, Qt::ScrollPhase phase, quint64 ms) {
        QWheelEvent event(at, at, pixels, angle, Qt::NoButton, Qt::NoModifier, phase, false);
        event.setTimestamp(ms);
        QCoreApplication::sendEvent(overlay, &event);
    }
    // Zero pressure makes a move a hover: it then carries no held button, while a move with
    // pressure carries the left one. A release never has a held button, whatever its pressure.
    void pen(QEvent::Type type, QPointF at, double pressure, const QPointingDevice* device, float xTilt = 0) {
        QTabletEvent event(type, device, at, at, pressure, xTilt, 0, 0, 0, 0, Qt::NoModifier,
                           type == QEvent::TabletMove ? Qt::NoButton : Qt::LeftButton,
                           type == QEvent::TabletRelease ? Qt::NoButton : (pressure > 0 ? Qt::LeftButton : Qt::NoButton));
        QCoreApplication::sendEvent(window.get(), &event); // through the window, as Qt Quick delivers pens
    }

    // Time stands still until a test calls `advance`, so the hold delay and the momentum ticks run
    // at exact moments and without real waiting.
    std::shared_ptr<ManualScheduler> clock = std::make_shared<ManualScheduler>();
    std::unique_ptr<QQuickWindow> window;
    InputOverlay* overlay = nullptr;
    Recorder rec;
};

TEST_F(OverlayTest, PositionsAreFractionsOfTheFittedPicture) {
    EXPECT_NEAR(overlay->videoRect().left(), 55.5556, 1e-3);
    EXPECT_NEAR(overlay->videoRect().width(), 888.8889, 1e-3);
    finger({{500, 125}}, 0);
    EXPECT_EQ(rec.take(), (Lines{"move 0.5000 0.2500", "leftDown 0.5000 0.2500", "leftUp 0.5000 0.2500"}));
    finger({{20, 250}}, 0, 100, 2); // in the bar
    // x = 20 lies left of the picture, which starts at 55.6, so the tap has no picture point to go
    // to.
    EXPECT_EQ(rec.take(), Lines{});
    // At twice the size (a zoomed canvas) the same picture point gives the same fractions.
    overlay->setSize({2000, 1000});
    finger({{1000, 250}}, 0, 200, 3);
    EXPECT_EQ(rec.take().front(), "move 0.5000 0.2500");
    // An empty video size leaves no picture to measure against. Touch, mouse and wheel are each
    // tried, since each arrives by a different event.
    overlay->setVideoSize({});
    finger({{500, 125}}, 0, 300, 4);
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, {500, 125});
    wheel({500, 125}, {}, {0, -120}, Qt::NoScrollPhase, 400);
    EXPECT_EQ(rec.take(), Lines{}) << "nothing is sent without a picture";
}

TEST_F(OverlayTest, TapThroughTheWindowsTouchDelivery) {
    overlay->setAcceptHoverEvents(false); // the shown window's own hover updates are not under test here
    window->show();
    // Each `QTest::touchEvent` sequence sends its event when the temporary ends with the
    // statement, so press and release arrive as two events.
    QTest::touchEvent(window.get(), touchScreen()).press(0, {500, 125}, window.get());
    QTest::touchEvent(window.get(), touchScreen()).release(0, {500, 125}, window.get());
    EXPECT_EQ(rec.take(), (Lines{"move 0.5000 0.2500", "leftDown 0.5000 0.2500", "leftUp 0.5000 0.2500"}));
}

TEST_F(OverlayTest, HeldFingerIsARightClickAtOnce) {
    touch(overlay, QEvent::TouchBegin, {{1, S::Pressed, {500, 250}}}, 0);
    // Brackets the hold delay: nothing at 0.44 s, the whole right click by 0.46 s while the finger
    // is still down. The lift afterwards must add neither a second click nor a tap.
    clock->advance(Seconds(0.44));
    EXPECT_EQ(rec.take(), Lines{});
    clock->advance(Seconds(0.02));
    EXPECT_EQ(rec.take(), (Lines{"move 0.5000 0.5000", "rightDown 0.5000 0.5000", "rightUp 0.5000 0.5000"}));
    touch(overlay, QEvent::TouchEnd, {{1, S::Released, {500, 250}}}, 600);
    EXPECT_EQ(rec.take(), Lines{});
}

TEST_F(OverlayTest, MouseClicksAndDrags) {
    hoverTo({500, 250});
    EXPECT_EQ(rec.take(), Lines{"move 0.5000 0.5000"}) << "hovering moves the pointer";
    hoverTo({500, 250});
    EXPECT_EQ(rec.take(), Lines{}) << "the resting mouse handed over again after a frame moves nothing";
    mouse(QEvent::MouseButtonPress, {500, 250}, Qt::LeftButton);
    mouse(QEvent::MouseMove, {900, 250}, Qt::NoButton, Qt::LeftButton);
    // (990 - 55.6) / 888.9 is about 1.051. A drag that began on the picture goes on outside it
    // with its fraction held at 1, so the button can still be released at the edge.
    mouse(QEvent::MouseMove, {990, 250}, Qt::NoButton, Qt::LeftButton); // past the picture's right edge
    mouse(QEvent::MouseButtonRelease, {990, 250}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(rec.take(), (Lines{"move 0.5000 0.5000", "leftDown 0.5000 0.5000", "move 0.9500 0.5000",
                                 "move 1.0000 0.5000", "leftUp 1.0000 0.5000"}));
    mouse(QEvent::MouseButtonPress, {500, 125}, Qt::RightButton);
    // The release is 111 points from the press with no move between them. The button goes up where
    // the mouse is now, (611 - 55.6) / 888.9 = 0.6249, and no extra move is sent.
    mouse(QEvent::MouseButtonRelease, {611, 125}, Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(rec.take(), (Lines{"move 0.5000 0.2500", "rightDown 0.5000 0.2500", "rightUp 0.6249 0.2500"}));
    // A press in the bar starts nothing, so its drag and release send nothing either.
    mouse(QEvent::MouseButtonPress, {20, 250}, Qt::LeftButton);
    mouse(QEvent::MouseMove, {500, 250}, Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {500, 250}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(rec.take(), Lines{});
}

// Qt Quick hovers items without the mouse moving: after a frame that changed the scene (a menu
// closing over a resting mouse) and at a touch point. Only the mouse's own moves move the pointer.
TEST_F(OverlayTest, OnlyTheMouseItselfMovesThePointer) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Drops whatever showing the window caused, so the check below sees just the two hand-made
    // hover events.
    rec.take();
    QHoverEvent made(QEvent::HoverEnter, QPointF(300, 200), QPointF(300, 200), QPointF(-1, -1));
    QCoreApplication::sendEvent(overlay, &made);
    QHoverEvent again(QEvent::HoverMove, QPointF(310, 200), QPointF(310, 200), QPointF(300, 200));
    QCoreApplication::sendEvent(overlay, &again);
    EXPECT_EQ(rec.take(), Lines{}) << "a hover no mouse move made moves nothing";

    // A finger scrolls through the window's touch delivery; frames come and go under it.
    auto* device = touchScreen();
    QTest::touchEvent(window.get(), device).press(0, {500, 100}, window.get());
    for (int y = 110; y <= 200; y += 10) {
        QTest::touchEvent(window.get(), device).move(0, {500, y}, window.get());
        // Lets real time pass and the event loop run, so that frames can be drawn between the
        // moves.
        QTest::qWait(5);
    }
    QTest::touchEvent(window.get(), device).release(0, {500, 200}, window.get());
    overlay->update();
    QTest::qWait(100);
    // `rfind("move", 0)` can match only at index 0, so this is a starts-with test. Scroll and
    // momentum lines are allowed; "momentumBegan" does not start with "move".
    for (const auto& line : rec.take()) EXPECT_NE(line.rfind("move", 0), 0u) << "a touch scroll moved the pointer: " << line;

    hoverTo({400, 250});
    EXPECT_EQ(rec.take(), Lines{"move 0.3875 0.5000"}) << "the mouse moving does";
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, {400, 250});
    rec.take();
    overlay->update();
    QTest::qWait(100);
    // Repeats the place of the click with no mouse move behind it, as a redrawn frame would. The
    // frame forced above has already had its chance to send something too.
    QHoverEvent after(QEvent::HoverMove, QPointF(400, 250), QPointF(400, 250), QPointF(400, 250));
    QCoreApplication::sendEvent(overlay, &after);
    EXPECT_EQ(rec.take(), Lines{}) << "the hover after a click is no move";
}

TEST_F(OverlayTest, FingerPanScrollsByPictureFractions) {
    // 100 points down in 10-point steps, 10 ms apart: 1000 points per second at the lift.
    std::vector<QPointF> path;
    for (int i = 0; i <= 10; ++i) path.push_back({500, 100.0 + 10 * i});
    finger(path, 10);
    auto log = rec.take();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[0], "began 0.5000 0.2400"); // begins past the 10-point slop, at y = 120 / 500
    double sum = 0;
    std::size_t i = 1;
    // Adds up the last number of each scroll line, its vertical change. Checking the total rather
    // than each line proves that the 20 points travelled before the gesture began are not lost:
    // 100 points / 500 = 0.2.
    for (; i < log.size() && log[i].rfind("scroll", 0) == 0; ++i) sum += std::stod(log[i].substr(log[i].rfind(' ')));
    EXPECT_NEAR(sum, 100.0 / 500, 1e-4) << "the first change carries the slop";
    // Guards the three lookups below, which would otherwise read past the log if the scroll ended
    // without momentum.
    ASSERT_LT(i + 2, log.size());
    EXPECT_EQ(log[i], "ended 0.5000 0.4000");
    EXPECT_EQ(log[i + 1], "momentumBegan 0.5000 0.4000");
    // 1000 / 60 = 16.7 points, and 16.7 / 500 = 0.0333. This first step comes with the lift,
    // before the clock has moved.
    EXPECT_EQ(log[i + 2], "scroll 0.5000 0.4000 0.0000 0.0333"); // v / 60 at once
}

TEST_F(OverlayTest, MomentumDecaysOnTheSixtyHertzTick) {
    std::vector<QPointF> path;
    for (int i = 0; i <= 10; ++i) path.push_back({500, 100.0 + 10 * i});
    finger(path, 10);
    // Throws away the pan and the momentum step sent at the lift, so `steps` counts clock ticks
    // alone.
    rec.take();
    int steps = 0;
    std::string last;
    // The bound of 200 ticks makes a momentum that never ends fail the checks below instead of
    // hanging the test.
    for (int tick = 0; tick < 200 && last.rfind("momentumEnded", 0) != 0; ++tick) {
        clock->advance(Seconds(1.0 / 60));
        for (const auto& l : rec.take()) {
            if (l.rfind("scroll", 0) == 0) ++steps;
            last = l;
        }
    }
    // 1000 points per second decays by 0.96 a tick below 18 at tick 99: ticks 1 to 98 step.
    EXPECT_EQ(steps, 98);
    EXPECT_EQ(last, "momentumEnded 0.5000 0.4000");
    // The tick must not stay scheduled after the momentum ends.
    EXPECT_EQ(clock->pendingTimers(), 0u);
}

TEST_F(OverlayTest, FlickAtTheThresholdGetsNoMomentumAndATouchEndsOne) {
    // 18.75 points per 125 ms: exactly 150 points per second.
    finger({{500, 100}, {500, 118.75}, {500, 137.5}, {500, 156.25}}, 125);
    auto log = rec.take();
    // The last line is the end of the scroll, with no momentum after it: the speed has to be above
    // 150 points per second, not equal to it.
    EXPECT_EQ(log.back().rfind("ended", 0), 0u) << log.back();
    std::vector<QPointF> fast;
    for (int i = 0; i <= 10; ++i) fast.push_back({500, 100.0 + 10 * i});
    finger(fast, 10, 1000);
    clock->advance(Seconds(1.0 / 60));
    rec.take();
    // The new finger lands far from the old scroll, yet the end is reported at the place where
    // that scroll was lifted. Nothing else is sent while the finger just rests.
    touch(overlay, QEvent::TouchBegin, {{9, S::Pressed, {100, 100}}}, 2000);
    EXPECT_EQ(rec.take(), Lines{"momentumEnded 0.5000 0.4000"});
}

TEST_F(OverlayTest, CancelledScrollAndLeavingTheWindowEndWithoutMore) {
    touch(overlay, QEvent::TouchBegin, {{1, S::Pressed, {500, 100}}}, 0);
    // Moves as fast as the flicks that do get momentum, 10 points every 10 ms, so its absence
    // below comes from the cancel and not from a low speed.
    for (int i = 1; i <= 5; ++i) touch(overlay, QEvent::TouchUpdate, {{1, S::Updated, {500, 100.0 + 10 * i}}}, 10 * i);
    QTouchEvent cancel(QEvent::TouchCancel, touchScreen());
    QCoreApplication::sendEvent(overlay, &cancel);
    auto log = rec.take();
    EXPECT_EQ(log.back(), "ended 0.5000 0.3000") << "a cancelled scroll gets no momentum";
    clock->advance(Seconds(1));
    EXPECT_EQ(rec.take(), Lines{});

    std::vector<QPointF> fast;
    for (int i = 0; i <= 10; ++i) fast.push_back({500, 100.0 + 10 * i});
    finger(fast, 10, 1000, 2);
    // The key is identified by its native scan code, 113, which the log shows as HID usage 80. No
    // release event follows, so the overlay still counts it as held when it leaves the window.
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, 113, 0, 0);
    QCoreApplication::sendEvent(overlay, &left);
    rec.take();
    // Leaving the window has to close whatever is open on the other side: first the running
    // momentum, then the held key, which would otherwise stay down.
    overlay->setParentItem(nullptr);
    EXPECT_EQ(rec.take(), (Lines{"momentumEnded 0.5000 0.4000", "key 80 up 0"}));
}

TEST_F(OverlayTest, WheelStepsAreScrollsOnly) {
    wheel({500, 250}, {}, {0, -120}, Qt::NoScrollPhase, 0); // one notch towards the person
    wheel({500, 250}, {0, 30}, {0, 120}, Qt::NoScrollPhase, 10); // a wheel with pixel distances
    // A notch of 120 counts as 40 points, and 40 / 500 = 0.08. When pixel distances are given they
    // win over the angle: 30 / 500 = 0.06, not 0.08. The sign is kept, and no gesture or momentum
    // lines surround the steps.
    EXPECT_EQ(rec.take(), (Lines{"scroll 0.5000 0.5000 0.0000 -0.0800", "scroll 0.5000 0.5000 0.0000 0.0600"}));
    clock->advance(Seconds(1));
    EXPECT_EQ(rec.take(), Lines{});
}

TEST_F(OverlayTest, TouchpadScrollWithPhasesGetsGestureAndMomentum) {
    wheel({500, 250}, {0, 0}, {0, 0}, Qt::ScrollBegin, 0);
    // Ten points every 10 ms is 1000 points per second, the same speed as the finger flicks, so
    // the momentum below starts with the same 0.0333. Unlike a finger, the touchpad has no slop:
    // all five updates are passed on at 10 / 500 = 0.02.
    for (int i = 1; i <= 5; ++i) wheel({500, 250}, {0, 10}, {0, 80}, Qt::ScrollUpdate, 10 * i);
    wheel({500, 250}, {0, 0}, {0, 0}, Qt::ScrollEnd, 50);
    wheel({500, 250}, {0, 5}, {0, 40}, Qt::ScrollMomentum, 60); // the system's coasting is not passed on
    const Lines scrolls(5, "scroll 0.5000 0.5000 0.0000 0.0200");
    auto log = rec.take();
    // One began, five scrolls, one ended, one momentumBegan and its first step make nine. A tenth
    // line would mean the system's own coasting was sent on top.
    ASSERT_EQ(log.size(), 9u);
    EXPECT_EQ(log[0], "began 0.5000 0.5000");
    EXPECT_EQ(Lines(log.begin() + 1, log.begin() + 6), scrolls);
    EXPECT_EQ(log[6], "ended 0.5000 0.5000");
    EXPECT_EQ(log[7], "momentumBegan 0.5000 0.5000");
    EXPECT_EQ(log[8], "scroll 0.5000 0.5000 0.0000 0.0333");
}

TEST_F(OverlayTest, ThreeFingersSilenceTheScrollAndMakeAGesture) {
    touch(overlay, QEvent::TouchBegin, {{1, S::Pressed, {400, 100}}, {2, S::Pressed, {500, 100}}}, 0);
    touch(overlay, QEvent::TouchUpdate, {{1, S::Updated, {400, 115}}, {2, S::Updated, {500, 115}}}, 20);
    // The scroll is placed midway between the fingers: x = 450 gives (450 - 55.6) / 888.9 =
    // 0.4437, y = 115 gives 0.23. Passing the slop sends just the beginning; changes follow with
    // later moves.
    EXPECT_EQ(rec.take(), Lines{"began 0.4437 0.2300"});
    touch(overlay, QEvent::TouchUpdate, {{1, S::Stationary, {400, 115}}, {2, S::Stationary, {500, 115}},
                                         {3, S::Pressed, {600, 115}}}, 30);
    EXPECT_EQ(rec.take(), Lines{"ended 0.4437 0.2300"}) << "closed without momentum";
    std::vector<TouchPoint> up;
    // All three fingers rise from y = 115 to y = 30, 85 points. The log is read only after the
    // lift, so the test does not fix whether the swipe is reported during the move or at its end.
    for (int f = 1; f <= 3; ++f) up.push_back({f, S::Updated, {300.0 + 100 * f, 30}});
    touch(overlay, QEvent::TouchUpdate, up, 60);
    for (auto& p : up) p.state = S::Released;
    touch(overlay, QEvent::TouchEnd, up, 70);
    auto log = rec.take();
    EXPECT_EQ(log, Lines{"gesture swipeUp 3"});
}

class PenTest : public OverlayTest {
protected:
    // Two pens that differ in what they say they can report: `full` has pressure and tilt, `bare`
    // has position alone. They are made once and never deleted, so events can keep pointing at
    // them across tests.
    static const QPointingDevice* stylus(bool pressure) {
        static auto* full = new QPointingDevice("tovi pen", 4301, QInputDevice::DeviceType::Stylus,
                                                QPointingDevice::PointerType::Pen,
                                                QInputDevice::Capability::Position | QInputDevice::Capability::Pressure |
                                                    QInputDevice::Capability::XTilt | QInputDevice::Capability::YTilt,
                                                1, 2);
        static auto* bare = new QPointingDevice("tovi bare pen", 4302, QInputDevice::DeviceType::Stylus,
                                                QPointingDevice::PointerType::Pen, QInputDevice::Capability::Position,
                                                1, 2);
        return pressure ? full : bare;
    }
};

TEST_F(PenTest, PenStrokesAsPencilSamples) {
    overlay->sendPencil = [this](const ToviPencilEvent& e) { rec.pencil(e); };
    rec.ownPointer = true;
    pen(QEvent::TabletPress, {500, 250}, 0.8, stylus(true), 45);
    // x = 1000 is past the picture's right edge at 944.4, so the sample is held at 1. The pen()
    // default of no tilt applies from here on; the 45 degrees of the press read as 1 / sqrt(2) =
    // 0.7071.
    pen(QEvent::TabletMove, {1000, 250}, 0.6, stylus(true));
    pen(QEvent::TabletRelease, {1000, 250}, 0, stylus(true));
    EXPECT_EQ(rec.take(), (Lines{"pen move 0.5000 0.5000 p0.8000 t0.7071,0.0000", "own pencil 0.5000 0.5000",
                                 "pen leftDown 0.5000 0.5000 p0.8000 t0.7071,0.0000",
                                 "pen move 1.0000 0.5000 p0.6000 t0.0000,0.0000", "own pencil 1.0000 0.5000",
                                 "pen leftUp 1.0000 0.5000 p0.0000 t0.0000,0.0000", "own pencil 1.0000 0.5000"}));
    // The event itself still says 0.8, but the device does not claim to measure pressure, so the
    // value is ignored and 0.5 is sent in its place.
    pen(QEvent::TabletPress, {500, 250}, 0.8, stylus(false));
    EXPECT_EQ(rec.take().front(), "pen move 0.5000 0.5000 p0.5000 t0.0000,0.0000") << "no pressure reported: 0.5";
    pen(QEvent::TabletRelease, {500, 250}, 0, stylus(false));
    rec.take();
    pen(QEvent::TabletPress, {20, 250}, 0.8, stylus(true));
    EXPECT_EQ(rec.take(), Lines{}) << "a pen landing in the bar sends nothing";
}

TEST_F(PenTest, PenWithoutPencilSamplesGoesAsPointer) {
    pen(QEvent::TabletPress, {500, 250}, 0.8, stylus(true));
    pen(QEvent::TabletMove, {600, 250}, 0.8, stylus(true));
    pen(QEvent::TabletRelease, {600, 250}, 0, stylus(true));
    // With `sendPencil` unset the stroke falls back to ordinary pointer events, and pressure and
    // tilt are dropped. (600 - 55.6) / 888.9 = 0.6125.
    EXPECT_EQ(rec.take(), (Lines{"move 0.5000 0.5000", "leftDown 0.5000 0.5000", "move 0.6125 0.5000",
                                 "leftUp 0.6125 0.5000"}));
}

TEST_F(PenTest, HoverMovesThePointer) {
    overlay->sendPencil = [this](const ToviPencilEvent& e) { rec.pencil(e); };
    rec.ownPointer = true;
    pen(QEvent::TabletMove, {500, 250}, 0, stylus(true));
    EXPECT_EQ(rec.take(), (Lines{"pen move 0.5000 0.5000 p0.0000 t0.0000,0.0000", "own pencil 0.5000 0.5000"}));
    hoverTo({500, 125});
    // Hovering in the bar still moves the pointer, held at the picture's edge, whereas a press
    // there sends nothing. Each mouse hover also clears the own pointer that the pen had set.
    hoverTo({20, 125});
    EXPECT_EQ(rec.take(), (Lines{"move 0.5000 0.2500", "own none", "move 0.0000 0.2500", "own none"}));
}

} // namespace
} // namespace tovi
