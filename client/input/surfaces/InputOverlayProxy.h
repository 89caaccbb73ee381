#pragma once

// The stream screen's handle on who holds the keyboard: it runs the hardware keyboard policy on
// every request of the screen and every focus change of the overlay, performs the policy's
// actions on the overlay, and reports whether the person's own keyboard is up. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include <QObject>
#include <QPointer>

#include "input/HardwareKeyboardPolicy.h"
#include "tovi/core/Scheduler.h"

namespace tovi {

class InputOverlay;

class InputOverlayProxy : public QObject {
    Q_OBJECT
public:
    // A Linux desktop always has its keyboard: the policy treats one as attached.
    explicit InputOverlayProxy(std::shared_ptr<Scheduler> mainQueue, bool attached = true);

    HardwareKeyboardPolicy policy;
    // Called with the new answer whenever "the person's own keyboard is up" changes (the screen moves it to a later turn itself).
    std::function<void(bool)> onOwnChange;

    InputOverlay* view() const { return view_; }
    void setView(InputOverlay* view);

    // The stream screen.
    void setKeyboard(bool shown);
    void toggleKeyboard();
    void updateAttached(bool attached);
    void updateTakers(std::set<HardwareKeyboardPolicy::Taker> takers);

    // The overlay.
    void joined(InputOverlay* view);
    void left(InputOverlay* view);
    void became(InputOverlay* view, std::optional<bool> automatic);
    void resigned(InputOverlay* view);

private:
    void change(HardwareKeyboardPolicy::Actions actions);
    void perform(const HardwareKeyboardPolicy::Action& action);

    std::shared_ptr<Scheduler> mainQueue_;
    QPointer<InputOverlay> view_;
    bool reportedOwn_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tovi
