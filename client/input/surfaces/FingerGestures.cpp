/*
 * Keeps the position of each finger that is down and turns changes into tap, press, pan and track
 * callbacks. A sequence runs from the first landing to the last lift or cancel, which goes through
 * endSequence; travelled_, pressed_ and panning_ decide on the way which callbacks can still come.
 * Reports must arrive in time order, because samples_ is trimmed from its front.
 */
#include "input/surfaces/FingerGestures.h"

#include <cmath>

namespace tovi {
namespace {
constexpr double velocityWindow = 0.1; // seconds of movement a release velocity is measured over
}

FingerGestures::FingerGestures(std::shared_ptr<Scheduler> scheduler, Tuning tuning)
    : scheduler_(std::move(scheduler)), tuning_(tuning) {}

FingerGestures::~FingerGestures() { disarmPress(); }

InputPoint FingerGestures::centroid() const {
    if (fingers_.empty()) return {};
    InputPoint sum;
    for (const auto& [id, at] : fingers_) {
        sum.x += at.x;
        sum.y += at.y;
    }
    const auto n = static_cast<double>(fingers_.size());
    return {sum.x / n, sum.y / n};
}

InputPoint FingerGestures::translation() const {
    const auto c = centroid();
    return {c.x + offset_.x - start_.x, c.y + offset_.y - start_.y};
}

// Takes the centroid from before a finger change and moves offset_ by the jump. With one finger at
// x 0 and a second landing at x 100, the centroid goes from 0 to 50, offset_.x becomes -50 and the
// translation stays 0.
void FingerGestures::rebase(InputPoint before) {
    if (fingers_.empty()) return;
    const auto after = centroid();
    offset_.x += before.x - after.x;
    offset_.y += before.y - after.y;
}

void FingerGestures::sample(double time) {
    // Fingers of one report share its time: the report's last state stands for all of them.
    if (!samples_.empty() && samples_.back().time == time) samples_.pop_back();
    // Two samples stay however old they are, so a move after a pause gives a low velocity: samples
    // at 0, 0.05 and 0.5 s leave the last two, 0.45 s apart.
    samples_.push_back({time, translation()});
    while (samples_.size() > 2 && time - samples_.front().time > velocityWindow) samples_.erase(samples_.begin());
}

InputPoint FingerGestures::velocity() const {
    if (samples_.size() < 2) return {};
    const auto& a = samples_.front();
    const auto& b = samples_.back();
    const double dt = b.time - a.time;
    if (dt <= 0) return {};
    return {(b.at.x - a.at.x) / dt, (b.at.y - a.at.y) / dt};
}

void FingerGestures::report(Phase phase) {
    if (!onPan) return;
    onPan(Pan{phase, centroid(), translation(), velocity(), fingers()});
}

void FingerGestures::armPress() {
    disarmPress();
    if (!scheduler_) return;
    // The token expires with this object, so a timer call arriving after that returns before it
    // touches a member.
    std::weak_ptr<bool> alive = alive_;
    pressTimer_ = scheduler_->after(Seconds(tuning_.pressDelay), [this, alive] {
        if (alive.expired()) return;
        pressTimer_.reset();
        if (fingers_.size() != 1 || travelled_ || (panning_ && !tuning_.panAfterPress)) return;
        pressed_ = true;
        if (onPress) onPress(Phase::began, centroid());
    });
}

void FingerGestures::disarmPress() {
    if (pressTimer_ && scheduler_) scheduler_->cancel(*pressTimer_);
    pressTimer_.reset();
}

void FingerGestures::down(FingerId id, InputPoint at, double time) {
    const bool first = fingers_.empty();
    const auto before = centroid();
    fingers_[id] = at;
    if (first) {
        most_ = 1;
        start_ = at;
        offset_ = {};
        travelled_ = panning_ = pressed_ = sawSecond_ = false;
        samples_.clear();
        armPress();
    } else {
        most_ = std::max(most_, fingers());
        rebase(before);
        sawSecond_ = true;
        // A held press is one finger only.
        if (!pressed_) disarmPress();
        if (panning_) report(Phase::changed);
    }
    sample(time);
    if (onCount) onCount(fingers());
    if (first) {
        tracking_ = true;
        if (onTrack) onTrack(Phase::began, at, false);
    }
}

void FingerGestures::moved(FingerId id, InputPoint at, double time) {
    auto found = fingers_.find(id);
    if (found == fingers_.end() || found->second == at) return;
    found->second = at;
    sample(time);
    const auto t = translation();
    // The travel must exceed the slop: with 10, a move of (6, 8) is exactly 10 and still passes as
    // held still, while (6, 9) does not.
    if (!travelled_ && std::hypot(t.x, t.y) > tuning_.slop) {
        travelled_ = true;
        if (!pressed_) disarmPress();
    }
    if (tracking_ && onTrack) onTrack(Phase::changed, centroid(), sawSecond_);
    if (panning_) {
        report(Phase::changed);
    } else if (travelled_ && fingers() <= tuning_.panMaxTouches && (!pressed_ || tuning_.panAfterPress)) {
        // The first report already carries the travel made within the slop. A sequence that
        // travelled with too many fingers can still begin a pan here once enough of them have
        // lifted.
        panning_ = true;
        report(Phase::began);
    }
}

void FingerGestures::up(FingerId id, InputPoint at, double time) {
    auto found = fingers_.find(id);
    if (found == fingers_.end()) return;
    // A lift at a new place counts as a move first, so it can still pass the slop and rule out the
    // tap.
    if (!(found->second == at)) moved(id, at, time);
    if (fingers_.size() > 1) {
        const auto before = centroid();
        fingers_.erase(id);
        rebase(before);
        if (onCount) onCount(fingers());
        if (panning_) report(Phase::changed);
        return;
    }
    // Decided at the last lift: two fingers that lift one after the other without travelling give
    // one tap, with most_ as 2.
    const bool tap = !travelled_ && !pressed_ && !panning_;
    if (panning_) report(Phase::ended);
    // Read before the erase, since the centroid of no fingers is (0, 0).
    const auto where = centroid();
    fingers_.erase(id);
    if (onCount) onCount(0);
    if (tap && onTap) onTap(where, most_);
    endSequence(false);
}

void FingerGestures::cancel(FingerId id) {
    if (!fingers_.count(id)) return;
    // Captured while the finger is still in the map, for its centroid; the velocity is left at
    // zero.
    const Pan last{Phase::cancelled, centroid(), translation(), {}, 0};
    fingers_.erase(id);
    if (onCount) onCount(fingers());
    if (!fingers_.empty()) return;
    if (panning_) {
        panning_ = false;
        if (onPan) onPan(last);
    }
    endSequence(true);
}

void FingerGestures::cancelAll() {
    while (!fingers_.empty()) cancel(fingers_.begin()->first);
}

void FingerGestures::endSequence(bool cancelled) {
    disarmPress();
    panning_ = false;
    // Each flag is cleared before its callback, so a callback that asks tracking() or panning()
    // finds the sequence closed.
    if (pressed_) {
        pressed_ = false;
        if (onPress) onPress(cancelled ? Phase::cancelled : Phase::ended, start_);
    }
    if (tracking_) {
        tracking_ = false;
        if (onTrack) onTrack(cancelled ? Phase::cancelled : Phase::ended, start_, sawSecond_);
    }
}

} // namespace tovi
