/*
 * Gives the item an accessibility object of its own, made by a factory that answers only for this
 * item type. The object stores nothing but a guarded pointer: name, state, place and actions are
 * read from the item on each query, and a chosen action goes back through perform, which turns it
 * into a signal. Once the item is destroyed the pointer reads null, so queries get empty answers
 * and actions do nothing.
 */
#include "screens/common/AccessibleActionsItem.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QPointer>
#include <QQuickWindow>

namespace tovi {
namespace {

class ActionsInterface : public QAccessibleObject, public QAccessibleActionInterface {
public:
    explicit ActionsInterface(AccessibleActionsItem* item) : QAccessibleObject(item), item_(item) {}

    bool isValid() const override { return item_ != nullptr; }
    QWindow* window() const override { return item_ ? item_->window() : nullptr; }
    QAccessibleInterface* parent() const override {
        if (!item_) return nullptr;
        if (QQuickItem* up = item_->parentItem()) {
            // The window's root item stands for the window itself, as Qt Quick's tree has it.
            if (item_->window() && up == item_->window()->contentItem())
                return QAccessible::queryAccessibleInterface(item_->window());
            return QAccessible::queryAccessibleInterface(up);
        }
        return item_->window() ? QAccessible::queryAccessibleInterface(item_->window()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        return item_ && t == QAccessible::Name ? item_->accessibleName() : QString();
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override {
        QAccessible::State s;
        // A destroyed item reports invisible, while disabled is only set for an item that still
        // exists.
        if (!item_ || !item_->isVisible()) s.invisible = true;
        if (item_ && !item_->isEnabled()) s.disabled = true;
        return s;
    }
    QRect rect() const override {
        if (!item_ || !item_->window()) return {};
        // Assistive technology works in screen coordinates, so the item's box goes to the scene
        // and its corner then to the screen. An item at scene (10, 20) sized 100 by 40, in a
        // window whose content starts at (300, 200), gives (310, 220) with the same size.
        const QRectF scene = item_->mapRectToScene(QRectF(0, 0, item_->width(), item_->height()));
        return QRect(item_->window()->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // Qt reaches the actions only through this cast; without it the element would show as a
        // button with no actions. The static_cast matters because the second base sits at another
        // address than the first.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override {
        if (!item_) return {};
        return QStringList{pressAction()} + item_->actions();
    }
    void doAction(const QString& name) override {
        if (item_) item_->perform(name);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    // The item's own action names are already display text and come back as they are; only the
    // press has a translation in Qt.
    QString localizedActionName(const QString& name) const override {
        return name == pressAction() ? QAccessibleActionInterface::localizedActionName(name) : name;
    }

private:
    QPointer<AccessibleActionsItem> item_;
};

QAccessibleInterface* actionsFactory(const QString&, QObject* object) {
    auto* item = qobject_cast<AccessibleActionsItem*>(object);
    // Null for other objects lets Qt go on to the factories installed earlier.
    return item ? new ActionsInterface(item) : nullptr;
}

} // namespace

AccessibleActionsItem::AccessibleActionsItem(QQuickItem* parent) : QQuickItem(parent) {
    // Installed after Qt Quick's own, so it is asked first for the items of this type; again for
    // each item, since the application's end clears the factories (installing twice adds none).
    QAccessible::installFactory(actionsFactory);
}

void AccessibleActionsItem::setAccessibleName(const QString& name) {
    if (name == name_) return;
    name_ = name;
    emit accessibleChanged();
    // Sent after name_ is stored, since a listener may ask for the name at once.
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void AccessibleActionsItem::setActions(const QStringList& actions) {
    if (actions == actions_) return;
    actions_ = actions;
    emit accessibleChanged();
}

// The press is tested first, so an entry in the list with that same name also counts as the press.
// A name no longer in the list is ignored.
void AccessibleActionsItem::perform(const QString& action) {
    if (action == QAccessibleActionInterface::pressAction()) {
        emit pressed();
    } else if (actions_.contains(action)) {
        emit actionRequested(action);
    }
}

} // namespace tovi
