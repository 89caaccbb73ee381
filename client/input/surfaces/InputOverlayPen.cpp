// The overlay's pen and hover input, and the events it takes from its window: pen events (Qt
// Quick hands items none of their own) and the secondary button for the key-store monitor.
#include <cmath>

#include <QPointingDevice>
#include <QQuickWindow>
#include <QTabletEvent>

#include "input/surfaces/InputOverlay.h"

namespace tovi {
namespace {

using Phase = FingerGestures::Phase;

InputPoint point(QPointF p) { return {p.x(), p.y()}; }

// Qt Quick also reports a touch screen's points as hovering; only a real pointer hovers.
bool fromPointer(const QHoverEvent* event) {
    return !event->pointingDevice() || event->pointingDevice()->type() != QInputDevice::DeviceType::TouchScreen;
}

// A move of the mouse itself, as the window receives it: not made from a touch by Qt.
bool realMouseMove(const QMouseEvent* event) {
    const auto* device = event->pointingDevice();
    return event->source() == Qt::MouseEventNotSynthesized &&
           (!device || device->type() != QInputDevice::DeviceType::TouchScreen);
}
} // namespace

bool InputOverlay::movedHere(const QHoverEvent* event) {
    if (!fromPointer(event)) return false;
    // Without a window the overlay sees no mouse of its own; the hover is all it knows.
    if (!window_) return true;
    if (mouseMovedTo_ != event->scenePosition()) return false;
    mouseMovedTo_.reset();
    return true;
}

void InputOverlay::noteMouse(const QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        const auto* mouse = static_cast<const QMouseEvent*>(event);
        if (realMouseMove(mouse)) mouseMovedTo_ = mouse->scenePosition();
        return;
    }
    // A press or release is no move: the hover Qt makes after it (a menu closing) moves nothing.
    mouseMovedTo_.reset();
}

void InputOverlay::hoverEnterEvent(QHoverEvent* event) {
    const bool moved = movedHere(event);
    if (fromPointer(event)) lastHover_ = event->position();
    if (moved) hover(Phase::began, event->position(), nullptr);
}
void InputOverlay::hoverMoveEvent(QHoverEvent* event) {
    // Qt Quick hands the resting mouse over again after every frame that changed the scene; only
    // a mouse that moved moves the Mac's pointer (and takes it from the trackpad).
    if (!fromPointer(event) || lastHover_ == event->position()) return;
    lastHover_ = event->position();
    if (movedHere(event)) hover(Phase::changed, event->position(), nullptr);
}
void InputOverlay::hoverLeaveEvent(QHoverEvent*) {
    lastHover_.reset();
    hover(Phase::ended, {}, nullptr);
}

void InputOverlay::hover(Phase phase, QPointF at, const QTabletEvent* pen) {
    if (phase != Phase::began && phase != Phase::changed) {
        hoverIsPencil_ = false;
        return;
    }
    // Qt names the source of every sample: a mouse sample is a hover of its own, never the pen's.
    if (phase == Phase::began || !pen) hoverIsPencil_ = false;
    if (pen) hoverIsPencil_ = true;
    const auto p = normalized(at, true);
    if (pen && sendPencil) {
        if (p) sendPencilTouch(PointerAction::move, *pen, at, true);
    } else if (p) {
        sendPointer(PointerAction::move, *p);
    }
    if (hoverIsPencil_) {
        setOwnPointer(p, PointerPresence::Origin::pencil);
    } else {
        setOwnPointer(std::nullopt, PointerPresence::Origin::none);
    }
}

std::optional<InputPoint> InputOverlay::sendPencilTouch(PointerAction action, const QTabletEvent& event,
                                                        QPointF local, bool clamped) {
    const auto p = normalized(local, clamped);
    if (!p) return std::nullopt;
    if (!sendPencil) {
        sendPointer(action, *p);
        return p;
    }
    const auto caps = event.pointingDevice() ? event.pointingDevice()->capabilities()
                                             : QInputDevice::Capabilities{};
    const bool hovering = !penDown_ && action == PointerAction::move;
    double pressure = 0.5;
    if (action == PointerAction::leftUp || action == PointerAction::rightUp || hovering) {
        pressure = 0;
    } else if (caps.testFlag(QInputDevice::Capability::Pressure)) {
        pressure = event.pressure();
    }
    // Qt gives the lean as two angles; the tilt is the pen's unit vector projected onto the surface.
    double tiltX = 0;
    double tiltY = 0;
    if (caps.testFlag(QInputDevice::Capability::XTilt) || caps.testFlag(QInputDevice::Capability::YTilt)) {
        constexpr double degrees = 3.14159265358979323846 / 180;
        const double tx = std::tan(event.xTilt() * degrees);
        const double ty = std::tan(event.yTilt() * degrees);
        const double length = std::sqrt(1 + tx * tx + ty * ty);
        tiltX = tx / length;
        tiltY = ty / length;
    }
    sendPencil(ToviPencilEvent(action, p->x, p->y, pressure, tiltX, tiltY));
    return p;
}

void InputOverlay::tabletEvent(QTabletEvent* event, QPointF local) {
    event->accept();
    switch (event->type()) {
    case QEvent::TabletPress: {
        momentum_.stop();
        if (penDown_) return;
        strokes_.began({StrokeObserver::Touch{-1, point(local), 0, false}});
        penHovering_ = false;
        penDown_ = true;
        const auto p = sendPencilTouch(PointerAction::move, *event, local, false);
        if (!p) {
            penDown_ = false; // landed outside the picture: the stroke is not followed
            return;
        }
        setOwnPointer(p, PointerPresence::Origin::pencil);
        invalidateTextContext();
        sendPencilTouch(PointerAction::leftDown, *event, local, false);
        return;
    }
    case QEvent::TabletMove:
        if (penDown_) {
            if (const auto p = sendPencilTouch(PointerAction::move, *event, local, true)) {
                setOwnPointer(p, PointerPresence::Origin::pencil);
            }
            return;
        }
        hover(penHovering_ ? Phase::changed : Phase::began, local, event);
        penHovering_ = true;
        return;
    case QEvent::TabletRelease: {
        if (!penDown_) return;
        const auto p = sendPencilTouch(PointerAction::leftUp, *event, local, true);
        penDown_ = false;
        if (p) setOwnPointer(p, PointerPresence::Origin::pencil);
        return;
    }
    case QEvent::TabletLeaveProximity:
        if (penHovering_) hover(Phase::ended, local, event);
        penHovering_ = false;
        return;
    default:
        return;
    }
}

bool InputOverlay::hits(QPointF scenePoint) const {
    if (!window_) return false;
    QQuickItem* item = window_->contentItem();
    while (item) {
        QQuickItem* child = item->childAt(item->mapFromScene(scenePoint).x(), item->mapFromScene(scenePoint).y());
        if (!child) break;
        item = child;
    }
    return item == this || (item && isAncestorOf(item));
}

bool InputOverlay::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::TabletEnterProximity:
    case QEvent::TabletLeaveProximity: {
        auto* tablet = static_cast<QTabletEvent*>(event);
        tabletEvent(tablet, tablet->position());
        return true;
    }
    case QEvent::ShortcutOverride: {
        // Keys bound for the Mac win over the window's shortcuts.
        auto* key = static_cast<QKeyEvent*>(event);
        if (wouldForward(key)) {
            key->accept();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QQuickItem::event(event);
}

bool InputOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_) return false;
    switch (event->type()) {
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::TabletLeaveProximity: {
        // Qt Quick hands items no pen events of their own; the overlay takes the pen over its area.
        auto* tablet = static_cast<QTabletEvent*>(event);
        const QPointF local = mapFromScene(tablet->scenePosition());
        if (event->type() == QEvent::TabletLeaveProximity || penDown_ || hits(tablet->scenePosition())) {
            tabletEvent(tablet, local);
            return event->type() != QEvent::TabletLeaveProximity;
        }
        if (penHovering_) {
            hover(Phase::ended, local, tablet);
            penHovering_ = false;
        }
        return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        noteMouse(event);
        return offerSecondary(static_cast<QMouseEvent*>(event));
    case QEvent::FocusOut:
        if (secondaryMonitor_ && secondaryMonitor_->windowResignedKey) {
            secondaryMonitor_->windowResignedKey(secondaryMonitor_.get(), window_.data());
        }
        return false;
    default:
        return false;
    }
}

} // namespace tovi
