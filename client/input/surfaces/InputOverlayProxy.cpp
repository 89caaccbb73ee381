/*
 * Passes the screen's requests and the overlay's focus notices to the policy and performs the
 * actions it returns on the current view. Taking or letting go of the focus reports back through
 * became or resigned, so the policy can be entered again while an outer call still works through
 * its list. Notices from a view other than the current one are dropped. Joining waits for a later
 * turn of the main queue, while the other requests act at once.
 */
#include "input/surfaces/InputOverlayProxy.h"

#include "input/surfaces/InputOverlay.h"

namespace tovi {

using Kind = HardwareKeyboardPolicy::Action::Kind;

InputOverlayProxy::InputOverlayProxy(std::shared_ptr<Scheduler> mainQueue, bool attached)
    : policy(attached), mainQueue_(std::move(mainQueue)) {}

void InputOverlayProxy::setView(InputOverlay* view) {
    view_ = view;
    if (view) view->keyboardProxy = this;
}

void InputOverlayProxy::setKeyboard(bool shown) { change(policy.shown(shown)); }
void InputOverlayProxy::toggleKeyboard() { change(policy.toggled()); }
void InputOverlayProxy::updateAttached(bool attached) { change(policy.attachedChanged(attached)); }
void InputOverlayProxy::updateTakers(std::set<HardwareKeyboardPolicy::Taker> takers) {
    change(policy.takersChanged(std::move(takers)));
}

void InputOverlayProxy::joined(InputOverlay* view) {
    if (!view || view != view_) return;
    // Deferred a turn, so that the window has settled its own focus first.
    std::weak_ptr<bool> alive = alive_;
    QPointer<InputOverlay> held = view;
    // The weak flag is tested before view_ is read, since the proxy may be destroyed while the
    // post waits.
    mainQueue_->post([this, alive, held] {
        if (alive.expired() || !held || held != view_ || !held->window()) return;
        change(policy.joined());
    });
}

void InputOverlayProxy::left(InputOverlay* view) {
    if (view == view_) change(policy.left());
}

void InputOverlayProxy::became(InputOverlay* view, std::optional<bool> automatic) {
    if (view == view_) change(policy.became(automatic));
}

void InputOverlayProxy::resigned(InputOverlay* view) {
    if (view == view_) change(policy.resigned());
}

void InputOverlayProxy::change(HardwareKeyboardPolicy::Actions actions) {
    // A nested change may already have reported the new hold; comparing with reportedOwn_
    // afterwards keeps this call from reporting it twice.
    for (const auto& action : actions) perform(action);
    const bool own = policy.hold == HardwareKeyboardPolicy::Hold::own;
    if (own == reportedOwn_) return;
    reportedOwn_ = own;
    if (onOwnChange) onOwnChange(own);
}

void InputOverlayProxy::perform(const HardwareKeyboardPolicy::Action& action) {
    InputOverlay* view = view_;
    if (!view) return;
    switch (action.kind) {
    case Kind::take:
        view->askedAutomatic = action.automatic;
        view->becomeFirstResponder();
        view->askedAutomatic.reset();
        return;
    case Kind::makeOwn:
        if (view->holdsForHardwareKeyboard) view->applyInputViews(false);
        return;
    case Kind::makeAutomatic:
        if (!view->holdsForHardwareKeyboard) view->applyInputViews(true);
        return;
    case Kind::letGo:
        if (!view->isFirstResponder()) return;
        // The context goes first because the input method is reset only while the view has focus.
        view->invalidateTextContext();
        if (view->resignQuietly()) {
            view->releaseForwardedKeys();
            if (view == view_) resigned(view);
        }
        return;
    }
}

} // namespace tovi
