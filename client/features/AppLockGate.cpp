/*
 * Filters the application's events while the lock or its privacy veil is on. The controller's
 * change signal updates one flag, and the event filter lets everything through while that flag is
 * off. While it is on, keys are judged by the focused item, pointer input is handed directly to
 * the window object, and drops are refused.
 */
#include "AppLockGate.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>

#include "ToviAppLockController.h"

namespace tovi {
namespace {

// Walks up the visual parents. A null item gives false, so keys are swallowed when nothing in the
// window has the focus.
bool insideOverlay(const QQuickItem* item) {
    for (; item; item = item->parentItem())
        if (item->objectName() == QLatin1String(AppLockGate::overlayName)) return true;
    return false;
}

// Events a person makes at a window, which the window's scene hands to its items.
bool isInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::ContextMenu:
    case QEvent::Enter:
    case QEvent::Leave:
        return true;
    default:
        return false;
    }
}

bool isPress(QEvent::Type type) {
    // A wheel turn counts as a press, so scrolling closes pop-ups too.
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick || type == QEvent::TouchBegin ||
           type == QEvent::Wheel || type == QEvent::TabletPress;
}

// Follows both QObject children and visual child items, because an item's visual parent can differ
// from its owner. The set stops an object reachable both ways from being walked twice.
void gather(QObject* object, QSet<QObject*>& into) {
    if (!object || into.contains(object)) return;
    into.insert(object);
    for (QObject* child : object->children()) gather(child, into);
    if (auto* item = qobject_cast<QQuickItem*>(object))
        for (QQuickItem* child : item->childItems()) gather(child, into);
}

} // namespace

AppLockGate::AppLockGate(ToviAppLockController& controller, QObject* parent) : QObject(parent), controller_(&controller) {
    connect(&controller, &ToviAppLockController::changed, this, &AppLockGate::follow);
    qApp->installEventFilter(this);
    // The controller may already be locked, and no signal would tell of that.
    follow();
}

AppLockGate::~AppLockGate() {
    if (qApp) qApp->removeEventFilter(this);
}

void AppLockGate::follow() {
    const bool now = controller_ && (controller_->isLocked() || controller_->isPrivacyVeiled());
    // Going from veiled to locked leaves the flag true, so pop-ups are not closed again for it.
    if (now == covering_) return;
    covering_ = now;
    if (covering_) closePopups();
}

void AppLockGate::closePopups() {
    QSet<QObject*> objects;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        auto* quick = qobject_cast<QQuickWindow*>(window);
        if (!quick) continue;
        gather(quick, objects);
        gather(quick->contentItem(), objects);
    }
    // Closing waits until the walk is over, since a close can change the child lists being walked.
    // The pop-up class is matched by name and driven through its meta-object, which needs no
    // private Qt header.
    for (QObject* object : objects)
        if (object->inherits("QQuickPopup") && object->property("opened").toBool()) QMetaObject::invokeMethod(object, "close");
}

bool AppLockGate::eventFilter(QObject* watched, QEvent* event) {
    if (!covering_) return false;
    const auto type = event->type();
    // No shortcut of the program's or the Mac's menus fires; the key goes on as a plain key.
    if (type == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    if (type == QEvent::Shortcut) return true;
    auto* item = qobject_cast<QQuickItem*>(watched);
    // Composed text is judged at the item that receives it; returning true drops it outside the
    // overlay.
    if (type == QEvent::InputMethod && item) return !insideOverlay(item);
    auto* window = qobject_cast<QQuickWindow*>(watched);
    // Other objects pass, including the items to which a window's scene hands the events let
    // through below.
    if (!window) return false;
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (!insideOverlay(window->activeFocusItem())) return true;
        // A direct call skips the event filters, this one included; returning true then keeps Qt
        // from delivering the key a second time.
        static_cast<QObject*>(window)->event(event);
        return true;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        event->ignore();
        return true;
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::TabletEnterProximity:
    case QEvent::TabletLeaveProximity:
        // Unhandled, so the desktop makes mouse events of the pen, which the lock's views take.
        if (isPress(type)) closePopups();
        event->ignore();
        return true;
    default:
        break;
    }
    if (!isInput(type)) return false;
    if (isPress(type)) closePopups();
    // Past the window's own filters, to its scene: the lock's overlay lies on top of it.
    static_cast<QObject*>(window)->event(event);
    return true;
}

} // namespace tovi
