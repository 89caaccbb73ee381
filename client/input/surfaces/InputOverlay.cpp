/*
 * Turns touch, wheel and mouse events over the video picture into input events for the sink, with
 * positions as fractions of the picture. Touches pass through strokes_ and then fingers_, whose
 * callbacks send clicks or scrolls; touchpad and wheel input joins the finger pans in scroll,
 * which can hand over to momentum_ when a gesture ends. These sources share lastPanTranslation_
 * and scrollGestureOpen_, so the touchpad and wheel paths refuse to start while a gesture is open.
 * While a picture pad is set, touches are left to it.
 */
#include "input/surfaces/InputOverlay.h"

#include <algorithm>
#include <cmath>

#include <QGuiApplication>
#include <QInputMethod>
#include <QPointingDevice>
#include <QQuickWindow>
#include <QTabletEvent>

#include "video/HEVCDisplayView.h"
#include "input/surfaces/InputOverlayProxy.h"
#include "qtsupport/QtMainScheduler.h"
#include "input/surfaces/TrackpadSurface.h"

namespace tovi {
namespace {

using Phase = FingerGestures::Phase;
constexpr double flickWindow = 0.1; // seconds of touchpad movement a release velocity is measured over

InputPoint point(QPointF p) { return {p.x(), p.y()}; }
QPointF qpoint(InputPoint p) { return {p.x, p.y}; }

std::shared_ptr<Scheduler> orLoop(std::shared_ptr<Scheduler> scheduler) {
    return scheduler ? scheduler : std::make_shared<QtMainScheduler>();
}

FingerGestures::Tuning overlayTuning() { return {}; }

} // namespace

// fingers_ and momentum_ are built from scheduler_, which therefore has to be declared ahead of
// them. A null scheduler is replaced by a new QtMainScheduler first.
InputOverlay::InputOverlay(QQuickItem* parent, std::shared_ptr<Scheduler> scheduler)
    : QQuickItem(parent), scheduler_(orLoop(std::move(scheduler))), fingers_(scheduler_, overlayTuning()),
      momentum_(scheduler_) {
    setFlag(ItemAcceptsInputMethod, true);
    setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
    setAcceptTouchEvents(true);
    setAcceptHoverEvents(true);

    // Taps of two fingers send nothing, and neither does a tap in a sequence that strokes_ has
    // silenced.
    fingers_.onTap = [this](InputPoint at, int count) {
        if (count == 1 && !strokes_.silent()) tap(qpoint(at));
    };
    // Only the start of a press matters, because longPress sends the whole right click at once and
    // leaves nothing to release.
    fingers_.onPress = [this](Phase phase, InputPoint at) {
        if (phase == Phase::began && !strokes_.silent()) longPress(qpoint(at));
    };
    fingers_.onPan = [this](const FingerGestures::Pan& pan) {
        if (strokes_.silent()) return;
        fingerPanLocation_ = qpoint(pan.location);
        // Kept with the location so that closeScrollForStrokes can end the gesture where the
        // fingers are.
        fingerPanLive_ = pan.phase == Phase::began || pan.phase == Phase::changed;
        scroll({pan.phase, qpoint(pan.location), qpoint(pan.translation), qpoint(pan.velocity)}, ScrollSource::finger);
    };
    std::weak_ptr<bool> alive = alive_;
    strokes_.onSilenced = [this, alive] {
        if (!alive.expired()) closeScrollForStrokes();
    };
    strokes_.onGesture = [this, alive](TrackpadGestures::Gesture gesture, int count) {
        if (!alive.expired() && sink.sendGesture) sink.sendGesture(TrackpadGestures::record(gesture, count));
    };
    // The desktop's input method tells of a new input language through its locale.
    connect(QGuiApplication::inputMethod(), &QInputMethod::localeChanged, this,
            [this] { inputModeChanged(QGuiApplication::inputMethod()->locale().name()); });
    // Made inside a window already: the base class announced the window before this class existed.
    if (window()) windowChanged(window());
}

InputOverlay::~InputOverlay() {
    if (window_) window_->removeEventFilter(this);
    // Going away while in use: the Mac still gets the ends of what it holds.
    momentum_.stop();
    releaseForwardedKeys();
    if (secondaryPoint_) {
        // Clamped, so the release goes out even when the point lies outside the picture.
        if (const auto p = normalized(*secondaryPoint_, true)) sendPointer(PointerAction::rightUp, *p);
    }
    secondaryMonitor_.reset();
    *alive_ = false;
}

void InputOverlay::setVideoSize(QSizeF size) {
    if (size == videoSize_) return;
    videoSize_ = size;
    if (picturePad_) picturePad_->setGeometryFrom(videoRect());
    emit videoSizeChanged();
}

QRectF InputOverlay::videoRect() const { return HEVCDisplayView::videoRect(boundingRect(), videoSize_); }

// Maps a view point to 0...1 on each axis of the picture, or to nothing while the picture has no
// size. With the picture's left edge at 100 and a width of 800, x 300 gives 0.25; x 50 gives
// -0.0625, which becomes 0 when clamped and nothing otherwise.
std::optional<InputPoint> InputOverlay::normalized(QPointF p, bool clamped) const {
    const auto r = videoRect();
    if (!(r.width() > 0) || !(r.height() > 0)) return std::nullopt;
    InputPoint f{(p.x() - r.left()) / r.width(), (p.y() - r.top()) / r.height()};
    if (f.x >= 0 && f.x <= 1 && f.y >= 0 && f.y <= 1) return f;
    if (!clamped) return std::nullopt;
    return InputPoint{std::clamp(f.x, 0.0, 1.0), std::clamp(f.y, 0.0, 1.0)};
}

void InputOverlay::send(const InputEvent& event) const {
    if (sink.send) sink.send(event);
}

void InputOverlay::sendAll(const std::vector<InputEvent>& events) const { sink.sendAll(events); }

void InputOverlay::sendPointer(PointerAction action, InputPoint at) const {
    send(InputEvent{InputCase::Pointer{action, at.x, at.y}});
}

// --- Fingers.

void InputOverlay::tap(QPointF at) {
    setOwnPointer(std::nullopt, PointerPresence::Origin::none);
    invalidateTextContext();
    // A tap in the bars around the picture sends no click, but it has already cleared the own
    // pointer and the text context above.
    if (!normalized(at, false)) return;
    for (auto action : {PointerAction::move, PointerAction::leftDown, PointerAction::leftUp}) {
        sendPointer(action, *normalized(at, false));
    }
}

void InputOverlay::longPress(QPointF at) {
    setOwnPointer(std::nullopt, PointerPresence::Origin::none);
    invalidateTextContext();
    const auto p = normalized(at, false);
    if (!p) return;
    for (auto action : {PointerAction::move, PointerAction::rightDown, PointerAction::rightUp}) sendPointer(action, *p);
}

void InputOverlay::touchEvent(QTouchEvent* event) {
    if (picturePad_) {
        // The pad takes the fingers on the picture; in the bars around it they do nothing.
        momentum_.stop();
        event->ignore();
        return;
    }
    event->accept();
    if (event->type() == QEvent::TouchCancel) {
        fingersCancelled();
        return;
    }
    // The points are sorted by state first, because strokes_ must see each batch before fingers_
    // does: a silence it answers is then in force when the tap, press and pan callbacks ask for
    // it.
    std::vector<StrokeObserver::Touch> began, moved, ended;
    bool anyBegan = false;
    for (const auto& p : event->points()) {
        // Qt gives timestamps in milliseconds; the recognisers work in seconds.
        const StrokeObserver::Touch touch{p.id(), point(p.position()), static_cast<double>(p.timestamp()) / 1000.0,
                                          true};
        switch (p.state()) {
        case QEventPoint::Pressed:
            began.push_back(touch);
            anyBegan = true;
            break;
        case QEventPoint::Updated:
            moved.push_back(touch);
            break;
        case QEventPoint::Released:
            ended.push_back(touch);
            break;
        default:
            break;
        }
    }
    if (anyBegan) momentum_.stop();
    strokes_.began(began);
    for (const auto& t : began) fingers_.down(t.key, t.at, t.time);
    strokes_.moved(moved);
    for (const auto& t : moved) fingers_.moved(t.key, t.at, t.time);
    strokes_.ended(ended);
    for (const auto& t : ended) fingers_.up(t.key, t.at, t.time);
    // Comes after the lifts were passed on, so a tap decided by the last lift is still held back
    // by a silence from this sequence.
    if (event->type() == QEvent::TouchEnd || fingers_.fingers() == 0) strokes_.reset();
}

void InputOverlay::touchUngrabEvent() { fingersCancelled(); }

void InputOverlay::fingersCancelled() {
    // Cancelling the fingers first lets the pan callback run while strokes_ still knows whether
    // the sequence was silenced.
    fingers_.cancelAll();
    strokes_.reset();
}

// --- Scrolling.

void InputOverlay::scroll(const ScrollReport& report, ScrollSource source) {
    // Translations are totals since the gesture began, and scrolled turns them into steps. Finger
    // pans and touchpad scrolls open a gesture on the Mac; a wheel step sends only its scroll.
    switch (report.phase) {
    case Phase::began: {
        setOwnPointer(std::nullopt, PointerPresence::Origin::none);
        lastPanTranslation_ = {};
        momentum_.stop();
        const auto p = normalized(report.location, true);
        if (!p) return;
        if (source != ScrollSource::wheel) {
            send(InputEvent{InputCase::ScrollGesture{ScrollPhase::began, p->x, p->y}});
            scrollGestureOpen_ = true;
            // The travel so far is not lost: lastPanTranslation_ is zero, so if the pan begins at
            // 12 points and the next report says 15, that report sends all 15.
            if (source == ScrollSource::finger) return;
        }
        scrolled(report.translation, report.location);
        return;
    }
    case Phase::changed:
        scrolled(report.translation, report.location);
        return;
    case Phase::ended:
    case Phase::cancelled: {
        // A touchpad's end can bring a last bit of movement. A wheel step ends with the same total
        // it began with, so the difference is zero and nothing is sent twice.
        if (report.phase == Phase::ended && source != ScrollSource::finger) {
            scrolled(report.translation, report.location);
        }
        lastPanTranslation_ = {};
        // Already false for a wheel step, or when closeScrollForStrokes has ended the gesture, so
        // the Mac gets no second end and no momentum starts.
        if (!scrollGestureOpen_) return;
        scrollGestureOpen_ = false;
        // The centre of the picture stands in when the picture has no size, so an opened gesture
        // still gets its end.
        const auto p = normalized(report.location, true).value_or(InputPoint{0.5, 0.5});
        send(InputEvent{InputCase::ScrollGesture{ScrollPhase::ended, p.x, p.y}});
        if (report.phase == Phase::ended) startMomentum(report.velocity, p);
        return;
    }
    }
}

// Sends the movement since the last report as a fraction of the picture. Totals of 10 and then 25
// points over a picture 500 high give 0.02 and then 0.03. While the picture has no size,
// lastPanTranslation_ stays, so that movement goes into the next scroll that can be sent.
void InputOverlay::scrolled(QPointF t, QPointF location) {
    const auto r = videoRect();
    if (!(r.width() > 0) || !(r.height() > 0)) return;
    const QPointF d = t - lastPanTranslation_;
    lastPanTranslation_ = t;
    const double dx = d.x() / r.width();
    const double dy = d.y() / r.height();
    if (dx == 0 && dy == 0) return;
    if (const auto p = normalized(location, true)) send(InputEvent{InputCase::Scroll{p->x, p->y, dx, dy}});
}

void InputOverlay::startMomentum(QPointF velocity, InputPoint at) {
    momentum_.stop();
    const InputPoint v = point(velocity);
    // Written as a negation so that a velocity that is not a number is refused as well.
    if (!(std::hypot(v.x, v.y) > ScrollMomentum::startSpeed)) return;
    std::weak_ptr<bool> alive = alive_;
    // momentumBegan goes out before the first step, which the momentum takes at once.
    send(InputEvent{InputCase::ScrollGesture{ScrollPhase::momentumBegan, at.x, at.y}});
    momentum_.start(
        v,
        [this, alive, at](InputPoint s) {
            if (alive.expired()) return;
            // Read again at each step, so a picture resized during the coasting still gets correct
            // fractions; the position stays where the lift was.
            const auto r = videoRect();
            if (!(r.width() > 0) || !(r.height() > 0)) return;
            send(InputEvent{InputCase::Scroll{at.x, at.y, s.x / r.width(), s.y / r.height()}});
        },
        [this, alive, at] {
            if (!alive.expired()) send(InputEvent{InputCase::ScrollGesture{ScrollPhase::momentumEnded, at.x, at.y}});
        });
}

// Ends an open scroll without momentum when strokes_ takes over the fingers. The pan callback
// returns early from then on while the silence lasts, so the end has to be sent here. Without a
// live finger pan, as with a touchpad scroll, the centre of the picture is used.
void InputOverlay::closeScrollForStrokes() {
    lastPanTranslation_ = {};
    if (!scrollGestureOpen_) return;
    scrollGestureOpen_ = false;
    const auto p = (fingerPanLive_ ? normalized(fingerPanLocation_, true) : std::nullopt).value_or(InputPoint{0.5, 0.5});
    send(InputEvent{InputCase::ScrollGesture{ScrollPhase::ended, p.x, p.y}});
}

void InputOverlay::wheelEvent(QWheelEvent* event) {
    event->accept();
    QPointF delta = event->pixelDelta().toPointF();
    // Qt counts 120 units for a usual wheel notch, so an angle delta of 240 becomes twice
    // pointsPerNotch. The angle is used only when there is no pixel delta.
    if (delta.isNull()) delta = event->angleDelta().toPointF() / 120.0 * pointsPerNotch;
    if (event->phase() != Qt::NoScrollPhase) {
        wheelFromTouchpad(event, delta);
        return;
    }
    // A wheel step: one discrete scroll, never a scroll gesture; refused while another scroll is open.
    if (scrollGestureOpen_) return;
    const QPointF at = event->position();
    // The first report sends the step and the second only resets lastPanTranslation_ for the next
    // source.
    scroll({Phase::began, at, delta, {}}, ScrollSource::wheel);
    scroll({Phase::ended, at, delta, {}}, ScrollSource::wheel);
}

void InputOverlay::wheelFromTouchpad(QWheelEvent* event, QPointF delta) {
    const QPointF at = event->position();
    const double time = static_cast<double>(event->timestamp()) / 1000.0;
    const auto phase = event->phase();
    // The system's own coasting is not passed on: the overlay coasts itself after the lift.
    if (phase == Qt::ScrollMomentum) return;
    // An update with nothing open counts as a beginning, for devices that send no ScrollBegin. If
    // another gesture is open it is dropped, and a later update can still begin the scroll once
    // that gesture has closed.
    if (phase == Qt::ScrollBegin || (phase == Qt::ScrollUpdate && !touchpadOpen_)) {
        if (touchpadOpen_ || scrollGestureOpen_) return;
        touchpadOpen_ = true;
        touchpadTranslation_ = delta;
        touchpadSamples_ = {{time, touchpadTranslation_}};
        scroll({Phase::began, at, touchpadTranslation_, {}}, ScrollSource::trackpad);
        return;
    }
    // An end whose beginning was refused has nothing to close.
    if (!touchpadOpen_) return;
    touchpadTranslation_ += delta;
    // The end event adds a sample too, so resting before the lift stops the coasting: with samples
    // at 0 and 0.02 s and a lift at 0.52 s without movement, the last two remain and the velocity
    // is zero.
    touchpadSamples_.push_back({time, touchpadTranslation_});
    while (touchpadSamples_.size() > 2 && time - touchpadSamples_.front().time > flickWindow) {
        touchpadSamples_.erase(touchpadSamples_.begin());
    }
    if (phase == Qt::ScrollUpdate) {
        scroll({Phase::changed, at, touchpadTranslation_, {}}, ScrollSource::trackpad);
        return;
    }
    // ScrollEnd: the lift; its velocity is that of the last tenth of a second of movement.
    touchpadOpen_ = false;
    QPointF velocity;
    const auto& first = touchpadSamples_.front();
    const auto& last = touchpadSamples_.back();
    // Equal times leave the velocity at zero instead of dividing by zero. A movement of 60 points
    // in 0.1 s gives 600 points per second.
    if (last.time > first.time) velocity = (last.translation - first.translation) / (last.time - first.time);
    scroll({Phase::ended, at, touchpadTranslation_, velocity}, ScrollSource::trackpad);
}

// --- Mouse.

void InputOverlay::mousePressEvent(QMouseEvent* event) {
    momentum_.stop();
    event->accept();
    // One button at a time: a second press during a drag is ignored, and mouseReleaseEvent ignores
    // its release in turn.
    if (mouseDown_ || (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)) return;
    const auto p = normalized(event->position(), false);
    if (!p) return; // a press outside the picture starts nothing, so no release follows either
    sendPointer(PointerAction::move, *p);
    setOwnPointer(std::nullopt, PointerPresence::Origin::none);
    invalidateTextContext();
    pointerButtonIsSecondary_ = event->button() == Qt::RightButton;
    mouseDown_ = true;
    // Remembered because an ungrab brings no position of its own.
    lastMouse_ = event->position();
    sendPointer(pointerButtonIsSecondary_ ? PointerAction::rightDown : PointerAction::leftDown, *p);
}

void InputOverlay::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (!mouseDown_) return;
    lastMouse_ = event->position();
    // Clamped, unlike the press: a drag that leaves the picture goes on along its edge.
    if (const auto p = normalized(event->position(), true)) {
        sendPointer(PointerAction::move, *p);
        setOwnPointer(std::nullopt, PointerPresence::Origin::none);
    }
}

void InputOverlay::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (!mouseDown_) return;
    const Qt::MouseButton held = pointerButtonIsSecondary_ ? Qt::RightButton : Qt::LeftButton;
    if (event->button() != held) return;
    if (const auto p = normalized(event->position(), true)) {
        sendPointer(pointerButtonIsSecondary_ ? PointerAction::rightUp : PointerAction::leftUp, *p);
        setOwnPointer(std::nullopt, PointerPresence::Origin::none);
    }
    mouseDown_ = false;
    pointerButtonIsSecondary_ = false;
}

// After a normal release mouseDown_ is already false, so an ungrab that follows it sends no second
// release.
void InputOverlay::mouseUngrabEvent() {
    // The grab went elsewhere while a button was held: the Mac still gets the release.
    if (!mouseDown_) return;
    if (const auto p = normalized(lastMouse_, true)) {
        sendPointer(pointerButtonIsSecondary_ ? PointerAction::rightUp : PointerAction::leftUp, *p);
    }
    mouseDown_ = false;
    pointerButtonIsSecondary_ = false;
}

// --- Window and geometry.

void InputOverlay::itemChange(ItemChange change, const ItemChangeData& data) {
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange) windowChanged(data.window);
}

// Runs for each change of scene, and from the constructor if a window is there already. The event
// filter moves from the old window to the new one, so only the current window is watched. A null
// window means the overlay has left the scene.
void InputOverlay::windowChanged(QQuickWindow* window) {
    if (window_) window_->removeEventFilter(this);
    window_ = window;
    if (window_) window_->installEventFilter(this);
    monitorSecondaryPointer();
    if (!window) {
        momentum_.stop();
        releaseForwardedKeys();
        // The proxy is told only if it still serves this overlay; by now it may belong to another
        // one.
        if (keyboardProxy && keyboardProxy->view() == this) keyboardProxy->left(this);
        return;
    }
    if (keyboardProxy) keyboardProxy->joined(this);
}

void InputOverlay::geometryChange(const QRectF& now, const QRectF& before) {
    QQuickItem::geometryChange(now, before);
    // The pad covers the picture and not the whole overlay, so a new size or a new video shape has
    // to place it again.
    if (picturePad_) picturePad_->setGeometryFrom(videoRect());
}

// --- Picture pad.

bool endsComposition(const InputEvent& event) {
    // A key press or a left or right button press ends a composition; releases, moves and scrolls
    // do not. For other kinds of event both pointers are null and the answer is false.
    const auto* key = std::get_if<InputCase::Key>(&event.value);
    const auto* pointer = std::get_if<InputCase::Pointer>(&event.value);
    return (key && key->down) ||
           (pointer && (pointer->action == PointerAction::leftDown || pointer->action == PointerAction::rightDown));
}

void InputOverlay::setPicturePad(std::function<PadFeed()> feed) {
    // An empty feed removes the pad, and the null pointer sends touches back to the overlay's own
    // recognisers.
    if (!feed) {
        if (!picturePad_) return;
        delete picturePad_;
        picturePad_ = nullptr;
        return;
    }
    if (!picturePad_) {
        // Done before the pad exists, because touchEvent stops feeding fingers_ once it does:
        // fingers still down would never get their lift, and an open scroll would never end.
        momentum_.stop();
        fingersCancelled();
        picturePad_ = new TrackpadSurface(this, scheduler_);
        picturePad_->setGeometryFrom(videoRect());
        picturePad_->setPointer = [this](InputPoint q) { setOwnPointer(q, PointerPresence::Origin::pictureTrackpad); };
        picturePad_->sink.send = [this](const InputEvent& event) {
            // The composition belongs to the view the keyboard proxy serves, which need not be
            // this overlay.
            if (endsComposition(event) && keyboardProxy && keyboardProxy->view())
                keyboardProxy->view()->invalidateTextContext();
            send(event);
        };
    }
    // Set on each call, so a new feed replaces the old one on the same pad without building it
    // again or cancelling fingers.
    picturePad_->feed = std::move(feed);
    picturePad_->latchedModifiers = latchedModifiers;
    picturePad_->onModifiersConsumed = onModifiersConsumed;
    picturePad_->sink.sendGesture = sink.sendGesture;
}

} // namespace tovi
