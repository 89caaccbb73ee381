/*
 * Forwards input events and spaces out pointer moves by holding back at most one of them in
 * pending_. A held move leaves through a timer, or sooner when another kind of event or an
 * explicit flush must follow it, and each move sent restarts the spacing.
 */
#include "session/InputPacer.h"

namespace tovi {

InputPacer::InputPacer(Scheduler& network, Hooks hooks) : network_(network), hooks_(std::move(hooks)) {}

InputPacer::~InputPacer() { *alive_ = false; }

bool InputPacer::isMove(const InputEvent& event) {
    const auto* pointer = std::get_if<InputEvent::Pointer>(&event.value);
    return pointer && pointer->action == PointerAction::move;
}

void InputPacer::input(const InputEvent& event) {
    if (hooks_.note) hooks_.note(event);
    if (!isMove(event)) {
        flush();
        hooks_.send(event);
        return;
    }
    const double now = hooks_.media();
    const double due = lastMoveAt_ + moveSpacing;
    if (now >= due) {
        // The timer may be running late; an older move sent after this one would pull the pointer
        // back.
        pending_.reset();
        sendMove(event, now);
        return;
    }
    pending_ = event; // newest wins
    // With the last move at 1.000 s, moves at 1.002 and 1.005 share one timer due at 1.008, which
    // sends the second.
    if (flushScheduled_) return;
    flushScheduled_ = true;
    std::weak_ptr<bool> alive = alive_;
    network_.after(Seconds(due - now), [this, alive, owner = hooks_.owner] {
        // Keeps the owner alive until the flush is done.
        const auto held = owner ? owner() : nullptr;
        if ((owner && !held) || !alive.lock()) return;
        scheduledFlush();
    });
}

void InputPacer::flush() {
    if (!pending_) return;
    auto move = std::move(*pending_);
    pending_.reset();
    sendMove(move, hooks_.media());
}

void InputPacer::scheduledFlush() {
    flushScheduled_ = false;
    flush();
}

// The clock moves even when a gate then drops the move.
void InputPacer::sendMove(const InputEvent& move, double now) {
    lastMoveAt_ = now;
    hooks_.send(move);
}

// A scheduled flush stays armed; if it finds nothing waiting, it only clears its flag.
void InputPacer::reset() { pending_.reset(); }

} // namespace tovi
