#pragma once

// The client's own coasting after a flicked scroll: a 60 Hz tick on the Scheduler decays the
// velocity by 4 % per sixtieth of a second (measured from the real tick interval, capped at
// 0.1 s) and hands each step's distance to `onStep`, until it falls below 18 points per second.
// Main thread only.
#include <functional>
#include <memory>
#include <optional>

#include "input/InputPoint.h"
#include "tovi/core/Scheduler.h"

namespace tovi {

class ScrollMomentum {
public:
    static constexpr double startSpeed = 150; // points per second a flick must exceed
    static constexpr double tick = 1.0 / 60;

    explicit ScrollMomentum(std::shared_ptr<Scheduler> scheduler) : scheduler_(std::move(scheduler)) {}
    ~ScrollMomentum();
    ScrollMomentum(const ScrollMomentum&) = delete;
    ScrollMomentum& operator=(const ScrollMomentum&) = delete;

    // Runs from `velocity` (points per second); the first step of velocity / 60 is taken at once.
    // False (and nothing happens) when the speed is not above `startSpeed`. Stop a running one first.
    bool start(InputPoint velocity, std::function<void(InputPoint)> onStep, std::function<void()> onEnd);
    // Ends a running momentum with its `onEnd`; nothing when none runs.
    void stop();
    bool running() const { return timer_.has_value(); }
    InputPoint velocity() const { return velocity_; }

private:
    void schedule();
    void advance();

    std::shared_ptr<Scheduler> scheduler_;
    std::optional<Scheduler::TimerId> timer_;
    InputPoint velocity_;
    double lastTime_ = 0;
    std::function<void(InputPoint)> onStep_;
    std::function<void()> onEnd_;
};

} // namespace tovi
