#include "screens/common/EscapeKey.h"

#include <QKeyEvent>
#include <QQuickWindow>

#include <algorithm>

namespace tovi {

// The anchor's key command: a filter on its window that sees Esc before the focused item does.
class EscapeKey::Command : public QObject {
public:
    // A pop-up with the keyboard (a chooser opened over a panel) and no anchor of its own closes
    // on Esc by itself: the key goes to it, not to the panel's anchor beneath.
    static bool popUpHoldsTheKeyboard(QQuickWindow* window) {
        if (!window) return false;
        QQuickItem* popUp = window->activeFocusItem();
        while (popUp && !popUp->inherits("QQuickPopupItem")) popUp = popUp->parentItem();
        if (!popUp) return false;
        const auto& anchors = EscapeKey::live();
        return std::none_of(anchors.begin(), anchors.end(), [&](EscapeKey* a) {
            return a->window() == window && popUp->isAncestorOf(a);
        });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        auto* window = qobject_cast<QQuickWindow*>(watched);
        if (popUpHoldsTheKeyboard(window)) return false;
        EscapeKey::fire(window);
        return true;
    }
};

EscapeKey::EscapeKey(QQuickItem* parent) : QQuickItem(parent), command_(std::make_unique<Command>()) {
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptTouchEvents(false);
    // Made inside a window already: the base class moved it there before this class existed.
    if (auto* already = window()) attach(already);
}

EscapeKey::~EscapeKey() { detach(); }

std::vector<EscapeKey*>& EscapeKey::live() {
    static std::vector<EscapeKey*> anchors;
    return anchors;
}

void EscapeKey::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change != ItemSceneChange) return;
    if (value.window) attach(value.window);
    else detach();
}

void EscapeKey::attach(QQuickWindow* window) {
    if (host_) return;
    host_ = window;
    window->installEventFilter(command_.get());
    live().push_back(this);
}

void EscapeKey::detach() {
    if (host_) host_->removeEventFilter(command_.get());
    host_.clear();
    auto& anchors = live();
    anchors.erase(std::remove(anchors.begin(), anchors.end(), this), anchors.end());
}

void EscapeKey::fire(QWindow* window) {
    if (!window) return;
    const auto& anchors = live();
    const auto newest = std::find_if(anchors.rbegin(), anchors.rend(), [window](EscapeKey* a) { return a->window() == window; });
    if (newest != anchors.rend()) emit(*newest)->triggered();
}

bool EscapeKey::onScreen(QWindow* window) {
    if (!window) return false;
    const auto& anchors = live();
    return std::any_of(anchors.begin(), anchors.end(), [window](EscapeKey* a) { return a->window() == window; });
}

} // namespace tovi
