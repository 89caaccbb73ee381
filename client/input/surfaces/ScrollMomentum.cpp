/*
 * Coasts by rescheduling a one-shot timer: each tick measures the elapsed time, shrinks the
 * velocity and either books the next tick or ends. The pending timer id doubles as the running
 * flag, so it is cleared before a tick does its work.
 */
#include "input/surfaces/ScrollMomentum.h"

#include <cmath>

namespace tovi {

ScrollMomentum::~ScrollMomentum() {
    if (timer_) scheduler_->cancel(*timer_);
}

bool ScrollMomentum::start(InputPoint velocity, std::function<void(InputPoint)> onStep, std::function<void()> onEnd) {
    // Written as a negated comparison so that a NaN speed is refused too.
    if (!(std::hypot(velocity.x, velocity.y) > startSpeed) || !scheduler_) return false;
    velocity_ = velocity;
    onStep_ = std::move(onStep);
    onEnd_ = std::move(onEnd);
    lastTime_ = scheduler_->now().count();
    // Booked before the first step is reported, so the momentum already counts as running inside
    // `onStep`.
    schedule();
    if (onStep_) onStep_({velocity.x * tick, velocity.y * tick});
    return true;
}

void ScrollMomentum::stop() {
    if (!timer_) return;
    scheduler_->cancel(*timer_);
    timer_.reset();
    onStep_ = nullptr;
    auto end = std::move(onEnd_);
    onEnd_ = nullptr;
    if (end) end();
}

void ScrollMomentum::schedule() {
    // The tick is owned by this object and cancelled in stop() and the destructor.
    timer_ = scheduler_->after(Seconds(tick), [this] {
        timer_.reset();
        advance();
    });
}

void ScrollMomentum::advance() {
    const double now = scheduler_->now().count();
    double dt = now - lastTime_;
    if (dt > 0.1) {
        dt = 0.1;
    } else if (dt <= 0) {
        // No time has passed on the clock, so this tick only waits for another and leaves the
        // velocity and `lastTime_` alone.
        schedule();
        return;
    }
    lastTime_ = now;
    // The exponent counts sixtieths of a second: a 1/60 s tick multiplies by 0.96, a capped 0.1 s
    // tick by 0.96^6, about 0.78.
    const double decay = std::pow(0.96, dt * 60);
    velocity_ = {velocity_.x * decay, velocity_.y * decay};
    if (std::hypot(velocity_.x, velocity_.y) / 60 < 0.3) {
        onStep_ = nullptr;
        // Moved out before the call, so an `onEnd` that starts a new momentum does not have its
        // callbacks overwritten.
        auto end = std::move(onEnd_);
        onEnd_ = nullptr;
        if (end) end();
        return;
    }
    schedule();
    if (onStep_) onStep_({velocity_.x * dt, velocity_.y * dt});
}

} // namespace tovi
