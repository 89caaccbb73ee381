/*
 * Keeps one flag in step with the pointer events of the item's current window. attach puts the
 * filter on that window and detach takes it off; the events it follows end in setDown, which
 * signals only on a real change.
 */
#include "screens/common/PressHold.h"

#include <QMouseEvent>
#include <QTabletEvent>
#include <QTouchEvent>

namespace tovi {

// A filter on the window that follows presses and releases and lets every event through.
class PressHold::Watch : public QObject {
public:
    explicit Watch(PressHold& owner) : owner_(owner) {}
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
            // buttons() tells what is still held after this event: with left and right down,
            // releasing left keeps the flag true and releasing right clears it.
            owner_.setDown(static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton);
            break;
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate: owner_.setDown(true); break;
        case QEvent::TouchEnd:
        case QEvent::TouchCancel: owner_.setDown(false); break;
        case QEvent::TabletPress: owner_.setDown(true); break;
        case QEvent::TabletRelease: owner_.setDown(false); break;
        // The window lost the pointer (another window, a menu): nothing is held any more.
        case QEvent::FocusOut:
        case QEvent::Leave: owner_.setDown(false); break;
        default: break;
        }
        return false;
    }

private:
    PressHold& owner_;
};

PressHold::PressHold(QQuickItem* parent) : QQuickItem(parent), watch_(std::make_unique<Watch>(*this)) {
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptTouchEvents(false);
    // The base constructor may already have entered the parent's window, and its itemChange call
    // cannot reach this class's override.
    if (auto* already = window()) attach(already);
}

PressHold::~PressHold() { detach(); }

void PressHold::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change != ItemSceneChange) return;
    detach();
    if (value.window) attach(value.window);
}

void PressHold::attach(QQuickWindow* window) {
    host_ = window;
    window->installEventFilter(watch_.get());
}

void PressHold::detach() {
    if (host_) host_->removeEventFilter(watch_.get());
    host_.clear();
    // The release would go unseen once the filter is off, leaving the flag stuck at true.
    setDown(false);
}

void PressHold::setDown(bool down) {
    if (down == down_) return;
    down_ = down;
    emit downChanged();
}

} // namespace tovi
