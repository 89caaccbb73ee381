#pragma once

// The on-screen trackpad: relative finger movement moves a cursor of its own (fractions of the
// Mac screen, re-seeded from the relative pointer feed), a tap clicks, two fingers tapping click
// the right button, a held finger drags, two fingers scroll with momentum, and three or four
// fingers make trackpad gestures. The input overlay lays one over the picture as the picture pad.
// Main thread only.
#include <functional>
#include <memory>
#include <optional>

#include <QQuickItem>

#include "input/InputSink.h"
#include "input/KeyModifiers.h"
#include "input/PadCursor.h"
#include "input/surfaces/FingerGestures.h"
#include "input/surfaces/ScrollMomentum.h"
#include "input/surfaces/StrokeObserver.h"

namespace tovi {

struct PadFeed;

class TrackpadSurface : public QQuickItem {
    Q_OBJECT
public:
    static constexpr double gain = 1.25;    // cursor travel per finger travel, in surface sizes
    static constexpr double deadZone = 2;   // points a resting finger may wander before it moves the cursor
    static constexpr double pointsPerNotch = 40; // a wheel step scrolls as far as a two-finger move of this length

    explicit TrackpadSurface(QQuickItem* parent = nullptr, std::shared_ptr<Scheduler> scheduler = nullptr);
    ~TrackpadSurface() override;

    InputSink sink;
    std::function<void(InputPoint)> setPointer = [](InputPoint) {};
    std::function<PadFeed()> feed;
    std::function<void(int)> onFingers = [](int) {};
    KeyModifiers latchedModifiers;
    std::function<void()> onModifiersConsumed;
    // When positive, used instead of the height for vertical movement and scrolling.
    std::optional<double> verticalSpan;

    const PadCursor& pad() const { return pad_; }
    bool scrolling() const { return scrolling_; }
    bool dragging() const { return dragging_; }
    void setGeometryFrom(const QRectF& rect);

protected:
    void touchEvent(QTouchEvent* event) override;
    void touchUngrabEvent() override;
    // A mouse on the pad is one finger: a drag moves the cursor, a click taps, a held button
    // drags; the right button clicks right; the wheel scrolls at the cursor as two fingers do.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;
    void wheelEvent(QWheelEvent* event) override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    void send(const InputEvent& event) const;
    void reseed(bool always = false);
    double span() const;
    void moveCursor(double dx, double dy);
    void track(FingerGestures::Phase phase, InputPoint at, bool sawSecond);
    void pan(const FingerGestures::Pan& pan);
    void beginScroll();
    void endScroll(std::optional<InputPoint> momentumVelocity);
    void click(PointerAction down, PointerAction up);
    void pressModifiers();
    void releaseModifiers();
    void longPress(FingerGestures::Phase phase);
    void cancelAll();
    void fingerEvents(const std::vector<StrokeObserver::Touch>& began, const std::vector<StrokeObserver::Touch>& moved,
                      const std::vector<StrokeObserver::Touch>& ended);

    std::shared_ptr<Scheduler> scheduler_;
    StrokeObserver strokes_;
    FingerGestures fingers_;
    ScrollMomentum momentum_;
    PadCursor pad_;
    InputPoint trackLast_;
    bool trackLive_ = false;
    bool trackSuspended_ = false;
    InputPoint lastTranslation_;
    int panTouches_ = 0;
    bool scrolling_ = false;
    InputPoint scrollVelocity_;
    bool dragging_ = false;
    bool mouseDown_ = false; // the mouse's left button went down on the pad and is still down
    KeyModifiers held_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tovi
