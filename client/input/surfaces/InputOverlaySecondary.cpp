// The overlay's secondary button through the key-store plug-in's monitor: the app offers the
// window's secondary-button events to it, and the monitor's reports become a right click or a
// right-button drag on the Mac. Without the plug-in the overlay's own mouse handling does this.
#include <QMouseEvent>
#include <QQuickWindow>

#include "input/surfaces/InputOverlay.h"

namespace tovi {

// The context is the overlay that monitorSecondaryPointer passed to observe.
bool InputOverlay::secondaryHandler(void* context, std::int32_t phase, double x, double y) {
    return static_cast<InputOverlay*>(context)->secondaryReport(phase, x, y);
}

void InputOverlay::monitorSecondaryPointer() {
    if (!window()) {
        // A press still open when the window goes is ended at its last point, so the Mac is not
        // left with the right button down.
        if (secondaryPoint_) {
            if (const auto p = normalized(*secondaryPoint_, true)) sendPointer(PointerAction::rightUp, *p);
            secondaryPoint_.reset();
        }
        secondaryMonitor_.reset();
        return;
    }
    if (secondaryMonitor_) return;
    const auto* plugin = ToviMacPlugin::bundle();
    if (!plugin) return;
    const auto observe = plugin->observeSecondaryPointer();
    if (!observe) return;
    secondaryMonitor_.reset(observe(&InputOverlay::secondaryHandler, this));
}

bool InputOverlay::offerSecondary(QMouseEvent* event) {
    if (!secondaryMonitor_ || !window_ || !secondaryMonitor_->offer) return false;
    // A move carries no button of its own, so a drag is recognised by the buttons held during it.
    const bool secondary = event->button() == Qt::RightButton ||
                           (event->type() == QEvent::MouseMove && (event->buttons() & Qt::RightButton));
    if (!secondary) return false;
    ToviSecondaryEvent offered{};
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        offered.kind = ToviSecondaryEventDown;
        break;
    case QEvent::MouseButtonRelease:
        offered.kind = ToviSecondaryEventUp;
        break;
    case QEvent::MouseMove:
        offered.kind = ToviSecondaryEventDragged;
        break;
    default:
        return false;
    }
    offered.window = window_.data();
    offered.windowIsKey = window_->isActive();
    offered.x = event->scenePosition().x();
    offered.y = event->scenePosition().y();
    offered.width = window_->width();
    offered.height = window_->height();
    // True makes the window's event filter stop the event; false lets it travel on to the ordinary
    // mouse handling.
    if (!secondaryMonitor_->offer(secondaryMonitor_.get(), &offered)) return false;
    event->accept();
    return true;
}

bool InputOverlay::secondaryReport(int phase, double x, double y) {
    if (!window()) return false;
    if (phase == ToviSecondaryLost) {
        if (secondaryPoint_) {
            if (const auto p = normalized(*secondaryPoint_, true)) sendPointer(PointerAction::rightUp, *p);
            secondaryPoint_.reset();
        }
        return true;
    }
    // Reports come as fractions of the window: x 0.5 in a window 1200 wide is scene x 600, then
    // mapped to item points.
    const QPointF w(x * window()->width(), y * window()->height());
    const QPointF v = mapFromScene(w);
    // Drags and releases count only after an accepted press. They are clamped, so a drag that
    // leaves the picture can still be followed and ended.
    if (phase != ToviSecondaryDown) {
        if (!secondaryPoint_) return false;
        secondaryPoint_ = v;
        const auto p = normalized(v, true);
        if (phase == ToviSecondaryUp) {
            if (p) sendPointer(PointerAction::rightUp, *p);
            secondaryPoint_.reset();
        } else if (p) {
            sendPointer(PointerAction::move, *p);
        }
        return true;
    }
    // A press is refused, with no state changed, unless the window is active and the point lies on
    // the overlay and inside the picture.
    if (!window()->isActive() || !hits(w)) return false;
    const auto p = normalized(v, false);
    if (!p) return false;
    // The move goes first so that the Mac's pointer is already in place when the button goes down.
    sendPointer(PointerAction::move, *p);
    momentum_.stop();
    invalidateTextContext();
    setOwnPointer(std::nullopt, PointerPresence::Origin::none);
    sendPointer(PointerAction::rightDown, *normalized(v, false));
    // Setting the point marks the press as open; later drag, release and lost reports depend on
    // it.
    secondaryPoint_ = v;
    return true;
}

} // namespace tovi
