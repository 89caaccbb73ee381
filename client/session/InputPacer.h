#pragma once

// Paces pointer moves to the link: at most one move every 8 ms, the newest position winning,
// without a growing queue (one move waits, one flush is scheduled). Any other event first sends
// the waiting move, so motion always reaches the Mac before the click, key or scroll after it.
// Every event is noted in the pointer feed before it is paced.
//
// Network queue only.

#include <functional>
#include <memory>
#include <optional>

#include "tovi/core/Scheduler.h"
#include "tovi/session/InputEvent.h"

namespace tovi {

class InputPacer {
public:
    static constexpr double moveSpacing = 0.008;

    struct Hooks {
        std::function<void(const InputEvent&)> send; // as kind input, through the sending gates
        std::function<void(const InputEvent&)> note; // the pointer feed's note of a sent event
        std::function<double()> media;               // monotonic seconds
        // Holds the pacer's owner while its flush runs on another thread; null when gone.
        std::function<std::shared_ptr<const void>()> owner = nullptr;
    };

    InputPacer(Scheduler& network, Hooks hooks);
    ~InputPacer();
    InputPacer(const InputPacer&) = delete;
    InputPacer& operator=(const InputPacer&) = delete;

    void input(const InputEvent& event);
    // Sends the waiting move now (before a gesture, or any event that must follow motion).
    void flush();
    bool movePending() const { return pending_.has_value(); }
    // The session ended: the waiting move is dropped.
    void reset();

    static bool isMove(const InputEvent& event);

private:
    void sendMove(const InputEvent& move, double now);
    void scheduledFlush();

    Scheduler& network_;
    Hooks hooks_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::optional<InputEvent> pending_;
    double lastMoveAt_ = 0;
    bool flushScheduled_ = false;
};

} // namespace tovi
