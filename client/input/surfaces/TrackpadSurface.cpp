/*
 * Turns touches, mouse and wheel into pointer, scroll, key and gesture events for `sink`. Touch
 * and left-button input goes through fingerEvents() to two recognisers: `strokes_` watches for
 * multi-finger strokes, while `fingers_` reports tracks, pans, taps and presses, which are ignored
 * once the strokes fall silent. Events are placed at the pad's own cursor, not under the finger,
 * and that cursor is refreshed from `feed` before use. Scrolls are bracketed by phase events, and
 * a fast release hands over to `momentum_`.
 */
#include "input/surfaces/TrackpadSurface.h"

#include <cmath>
#include <utility>

#include <QMouseEvent>
#include <QWheelEvent>

#include "input/KeyChord.h"
#include "input/surfaces/InputOverlay.h"
#include "qtsupport/QtMainScheduler.h"

namespace tovi {
namespace {

using Phase = FingerGestures::Phase;

FingerGestures::Tuning padTuning() {
    FingerGestures::Tuning tuning;
    tuning.panAfterPress = true; // a held finger drags while the pan moves the cursor
    return tuning;
}

InputEvent pointerAt(PointerAction action, InputPoint at) { return InputEvent{InputCase::Pointer{action, at.x, at.y}}; }
InputEvent phaseAt(ScrollPhase phase, InputPoint at) { return InputEvent{InputCase::ScrollGesture{phase, at.x, at.y}}; }

} // namespace

// Finger recognition and momentum share one scheduler, so a scheduler passed in drives the timing
// of both; without one a QtMainScheduler is made.
TrackpadSurface::TrackpadSurface(QQuickItem* parent, std::shared_ptr<Scheduler> scheduler)
    : QQuickItem(parent), scheduler_(scheduler ? std::move(scheduler) : std::make_shared<QtMainScheduler>()),
      fingers_(scheduler_, padTuning()), momentum_(scheduler_) {
    setAcceptTouchEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
    std::weak_ptr<bool> alive = alive_;
    // Lets the stroke recogniser know, as each finger lands, that a long press is holding the
    // button.
    strokes_.holding = [this] { return dragging_; };
    strokes_.onSilenced = [this, alive] {
        // A stroke that takes over a running scroll closes it without a velocity, so no coasting
        // follows.
        if (!alive.expired() && scrolling_) endScroll(std::nullopt);
    };
    strokes_.onGesture = [this, alive](TrackpadGestures::Gesture gesture, int count) {
        if (!alive.expired() && sink.sendGesture) sink.sendGesture(TrackpadGestures::record(gesture, count));
    };
    fingers_.onCount = [this](int count) {
        if (onFingers) onFingers(count);
    };
    fingers_.onTrack = [this](Phase phase, InputPoint at, bool sawSecond) {
        // The same check guards track, pan, tap and press: once a stroke has silenced the pad, its
        // fingers must not also move the cursor or click.
        if (!strokes_.silent()) track(phase, at, sawSecond);
    };
    fingers_.onPan = [this](const FingerGestures::Pan& p) {
        if (!strokes_.silent()) pan(p);
    };
    fingers_.onTap = [this](InputPoint, int count) {
        if (strokes_.silent()) return;
        if (count == 1) click(PointerAction::leftDown, PointerAction::leftUp);
        if (count == 2) click(PointerAction::rightDown, PointerAction::rightUp);
    };
    fingers_.onPress = [this](Phase phase, InputPoint) {
        if (!strokes_.silent()) longPress(phase);
    };
}

TrackpadSurface::~TrackpadSurface() {
    *alive_ = false;
    // Dropping the flag expires the weak references in the callbacks, so those that test it do
    // nothing from here on.
    alive_.reset();
}

void TrackpadSurface::setGeometryFrom(const QRectF& rect) {
    setPosition(rect.topLeft());
    setSize(rect.size());
}

void TrackpadSurface::send(const InputEvent& event) const {
    if (sink.send) sink.send(event);
}

// With `always`, the feed's anchor is taken whenever there is one and its reseed count is noted as
// seen. Otherwise `pad_` is given both and decides whether to follow.
void TrackpadSurface::reseed(bool always) {
    if (!feed) return;
    const auto now = feed();
    if (always) {
        pad_.reseedsSeen = now.reseeds;
        if (now.anchor) pad_.cursor = PadCursor::clamped(*now.anchor);
        return;
    }
    pad_.follow(now.anchor, now.reseeds);
}

// The divisor for vertical distances in cursor moves and scrolls alike; an unset or non-positive
// `verticalSpan` falls back to the item's height.
double TrackpadSurface::span() const { return verticalSpan && *verticalSpan > 0 ? *verticalSpan : height(); }

void TrackpadSurface::moveCursor(double dx, double dy) {
    if (!(width() > 0) || !(height() > 0)) return;
    reseed();
    // Points become fractions of the pad before the gain applies: 30 points across a pad 300 wide
    // is 0.1 times `gain`.
    pad_.move(dx / width() * gain, dy / span() * gain);
    setPointer(pad_.cursor);
    send(pointerAt(PointerAction::move, pad_.cursor));
}

// Moves the cursor with a single finger once it has left the dead zone. A scroll suspends this
// until the next touch sequence begins, so the finger left over after a two-finger scroll does not
// drag the cursor along.
void TrackpadSurface::track(Phase phase, InputPoint at, bool sawSecond) {
    switch (phase) {
    case Phase::began:
        trackSuspended_ = false;
        trackLive_ = false;
        trackLast_ = at;
        return;
    case Phase::changed: {
        if (sawSecond || trackSuspended_) return;
        if (!trackLive_) {
            // `trackLast_` stays at the landing point until the dead zone is crossed, so the first
            // move covers the whole distance and nothing is lost.
            if (!(std::hypot(at.x - trackLast_.x, at.y - trackLast_.y) > deadZone)) return;
            trackLive_ = true;
        }
        const double dx = at.x - trackLast_.x;
        const double dy = at.y - trackLast_.y;
        if (dx != 0 || dy != 0) moveCursor(dx, dy);
        trackLast_ = at;
        return;
    }
    default:
        trackLive_ = false;
        return;
    }
}

void TrackpadSurface::pan(const FingerGestures::Pan& p) {
    // The track and the pan both see a one-finger drag. While the track is driving, the pan must
    // not move the cursor, or each movement would count twice.
    const bool trackerDrives = fingers_.tracking() && !fingers_.sawSecondFinger() && !trackSuspended_;
    switch (p.phase) {
    case Phase::began:
        panTouches_ = p.touches;
        if (p.touches >= 2) {
            lastTranslation_ = {};
            beginScroll();
        } else {
            lastTranslation_ = p.translation;
            if (!trackerDrives && (p.translation.x != 0 || p.translation.y != 0)) {
                moveCursor(p.translation.x, p.translation.y);
            }
        }
        return;
    case Phase::changed: {
        // When the finger count changes, the translation only sets a new baseline and no movement
        // is sent, so a jump in it never reaches the cursor or the scroll. Going from two fingers
        // to one ends the scroll at its last two-finger velocity.
        if (p.touches != panTouches_) {
            panTouches_ = p.touches;
            lastTranslation_ = p.translation;
            if (p.touches < 2 && scrolling_) endScroll(scrollVelocity_);
            if (p.touches >= 2 && !scrolling_) beginScroll();
            return;
        }
        const InputPoint d{p.translation.x - lastTranslation_.x, p.translation.y - lastTranslation_.y};
        lastTranslation_ = p.translation;
        if (p.touches >= 2) scrollVelocity_ = p.velocity;
        if (d.x == 0 && d.y == 0) return;
        if (p.touches < 2) {
            if (!trackerDrives) moveCursor(d.x, d.y);
            return;
        }
        if (width() > 0 && height() > 0) {
            reseed();
            // Deltas are sent as fractions of the pad: 12 points down with a span of 400 is 0.03.
            send(InputEvent{InputCase::Scroll{pad_.cursor.x, pad_.cursor.y, d.x / width(), d.y / span()}});
        }
        return;
    }
    case Phase::ended:
        if (scrolling_) endScroll(p.velocity);
        break;
    case Phase::cancelled:
        // A cancelled pan ends the scroll without momentum.
        if (scrolling_) endScroll(std::nullopt);
        break;
    }
    lastTranslation_ = {};
    panTouches_ = 0;
}

void TrackpadSurface::beginScroll() {
    // Stopping first sends the old coast's momentumEnded before the new began, so the phases never
    // overlap.
    momentum_.stop();
    scrolling_ = true;
    // Stays set after the scroll ends; only a new track clears it.
    trackSuspended_ = true;
    scrollVelocity_ = {};
    reseed();
    setPointer(pad_.cursor);
    send(phaseAt(ScrollPhase::began, pad_.cursor));
}

// Ends the finger-driven part and, given a velocity above the start speed, begins coasting. An
// empty `v` means no coasting at all.
void TrackpadSurface::endScroll(std::optional<InputPoint> v) {
    scrolling_ = false;
    const InputPoint p = pad_.cursor;
    send(phaseAt(ScrollPhase::ended, p));
    if (!v) return;
    momentum_.stop();
    // start() makes this check too, but momentumBegan has to go out before start() takes its first
    // step at once. Without the check here, a slow release would announce a momentum that never
    // runs.
    if (!(std::hypot(v->x, v->y) > ScrollMomentum::startSpeed)) return;
    std::weak_ptr<bool> alive = alive_;
    send(phaseAt(ScrollPhase::momentumBegan, p));
    momentum_.start(
        *v,
        [this, alive, p](InputPoint s) {
            if (alive.expired() || !(width() > 0) || !(height() > 0)) return;
            send(InputEvent{InputCase::Scroll{p.x, p.y, s.x / width(), s.y / span()}});
        },
        [this, alive, p] {
            if (!alive.expired()) send(phaseAt(ScrollPhase::momentumEnded, p));
        });
}

void TrackpadSurface::pressModifiers() {
    // A copy is kept because the latch may change during a long drag, and the keys released must
    // be the ones pressed.
    held_ = latchedModifiers;
    std::uint64_t running = 0;
    for (const auto& key : held_.keys()) {
        // Each key-down carries the flags of all keys down so far: the first has its own flag, the
        // second has both.
        running |= key.flag;
        send(keyEvent(key.usage, true, running));
    }
}

void TrackpadSurface::releaseModifiers() {
    sink.sendAll(KeyChord::modifiersUp(held_));
    held_ = {};
    // The latch serves one click or drag; `onModifiersConsumed` is called only if there was
    // something to clear.
    if (latchedModifiers.isEmpty()) return;
    latchedModifiers = {};
    if (onModifiersConsumed) onModifiersConsumed();
}

// Both button events share one cursor position and sit between the modifier presses and releases,
// so the click is seen as modified.
void TrackpadSurface::click(PointerAction down, PointerAction up) {
    reseed();
    setPointer(pad_.cursor);
    pressModifiers();
    send(pointerAt(down, pad_.cursor));
    send(pointerAt(up, pad_.cursor));
    releaseModifiers();
}

// Holds the left button from the press until its next reported phase. The modifiers stay down for
// the whole drag and are released after the button.
void TrackpadSurface::longPress(Phase phase) {
    if (phase == Phase::began) {
        dragging_ = true;
        reseed();
        setPointer(pad_.cursor);
        pressModifiers();
        send(pointerAt(PointerAction::leftDown, pad_.cursor));
        return;
    }
    // Without a press that began here there is no button to release, so no stray leftUp is sent.
    if (!dragging_) return;
    dragging_ = false;
    reseed();
    setPointer(pad_.cursor);
    send(pointerAt(PointerAction::leftUp, pad_.cursor));
    releaseModifiers();
}

void TrackpadSurface::touchEvent(QTouchEvent* event) {
    event->accept();
    if (event->type() == QEvent::TouchCancel) {
        cancelAll();
        return;
    }
    std::vector<StrokeObserver::Touch> began, moved, ended;
    for (const auto& p : event->points()) {
        // Qt's timestamps are in milliseconds; the recognisers are given seconds.
        const StrokeObserver::Touch touch{p.id(), {p.position().x(), p.position().y()},
                                          static_cast<double>(p.timestamp()) / 1000.0, true};
        // Stationary points match none of the three states and are left out.
        if (p.state() == QEventPoint::Pressed) began.push_back(touch);
        if (p.state() == QEventPoint::Updated) moved.push_back(touch);
        if (p.state() == QEventPoint::Released) ended.push_back(touch);
    }
    if (!began.empty()) {
        // The first fingers of a sequence: the cursor follows the Mac's pointer when the feed knows it.
        if (fingers_.fingers() == 0) reseed(true);
        // Counts fingers already down plus new ones, so one finger landing alone (0 + 1) lets a
        // coast run on, while a second (1 + 1) stops it.
        if (fingers_.fingers() + static_cast<int>(began.size()) > 1) momentum_.stop();
    }
    fingerEvents(began, moved, ended);
}

// Strokes are fed before `fingers_` in each group, so a touch that silences the pad has already
// done so when the finger callbacks test for it.
void TrackpadSurface::fingerEvents(const std::vector<StrokeObserver::Touch>& began,
                                   const std::vector<StrokeObserver::Touch>& moved,
                                   const std::vector<StrokeObserver::Touch>& ended) {
    strokes_.began(began);
    for (const auto& t : began) fingers_.down(t.key, t.at, t.time);
    strokes_.moved(moved);
    for (const auto& t : moved) fingers_.moved(t.key, t.at, t.time);
    strokes_.ended(ended);
    for (const auto& t : ended) fingers_.up(t.key, t.at, t.time);
    // With the last finger gone, numbers still held by the stroke observer are cancelled, so the
    // next sequence starts empty.
    if (fingers_.fingers() == 0) strokes_.reset();
}

namespace {

constexpr int mouseFinger = -2; // the finger key of the mouse; touch points are never negative

StrokeObserver::Touch mouseTouch(const QMouseEvent* event) {
    return {mouseFinger, {event->position().x(), event->position().y()}, static_cast<double>(event->timestamp()) / 1000.0,
            true};
}

// Mouse events Qt made from a touch: the touch itself already reached the pad.
bool fromTouch(const QMouseEvent* event) { return event->source() != Qt::MouseEventNotSynthesized; }

} // namespace

void TrackpadSurface::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (fromTouch(event) || fingers_.fingers() > 0) return;
    // A right press is sent as a complete click at once, without passing through the finger
    // recognisers; its release is then ignored.
    if (event->button() == Qt::RightButton) {
        reseed(true);
        click(PointerAction::rightDown, PointerAction::rightUp);
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    // From here until release the left button acts as one finger, so mouse drags, taps and holds
    // follow the touch rules.
    mouseDown_ = true;
    reseed(true);
    fingerEvents({mouseTouch(event)}, {}, {});
}

void TrackpadSurface::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (mouseDown_) fingerEvents({}, {mouseTouch(event)}, {});
}

void TrackpadSurface::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (!mouseDown_ || event->button() != Qt::LeftButton) return;
    mouseDown_ = false;
    fingerEvents({}, {}, {mouseTouch(event)});
}

void TrackpadSurface::mouseUngrabEvent() {
    // After a handled release the flag is already false, so a later ungrab cancels nothing. Only a
    // grab lost in mid-press does.
    if (!std::exchange(mouseDown_, false)) return;
    cancelAll();
}

void TrackpadSurface::wheelEvent(QWheelEvent* event) {
    event->accept();
    if (fingers_.fingers() > 0 || !(width() > 0) || !(height() > 0)) return;
    QPointF d = event->pixelDelta().toPointF();
    // Devices without pixel deltas report angles, 120 to a notch: 240 becomes two notches, or 2 *
    // `pointsPerNotch` points.
    if (d.isNull()) d = event->angleDelta().toPointF() / 120.0 * pointsPerNotch;
    if (d.isNull()) return;
    reseed();
    // Wheel scrolls go out alone, without began or ended phases and without starting momentum.
    send(InputEvent{InputCase::Scroll{pad_.cursor.x, pad_.cursor.y, d.x() / width(), d.y() / span()}});
}

void TrackpadSurface::touchUngrabEvent() { cancelAll(); }

void TrackpadSurface::cancelAll() {
    // Goes before the stroke reset, so callbacks raised by the cancel still see whether the pad
    // was silent.
    fingers_.cancelAll();
    strokes_.reset();
}

void TrackpadSurface::itemChange(ItemChange change, const ItemChangeData& data) {
    QQuickItem::itemChange(change, data);
    if (change != ItemSceneChange) return;
    if (data.window) {
        // Entering a window takes up the feed's pointer position; leaving one ends any coast,
        // which also sends its momentumEnded.
        reseed(true);
    } else {
        momentum_.stop();
    }
}

} // namespace tovi
