/*
 * Recognises swipes, pinches and spreads made by three or more fingers. `down` arms three fingers
 * that landed close together in time, `moved` follows their centroid, and the first armed finger
 * to lift makes `up` call `decide`. Fingers outside the armed three are tracked separately and can
 * raise the finger count or veto a swipe. A touch sequence gives at most one gesture, and its
 * state is cleared when a finger lands on an empty pad.
 */
#include "input/TrackpadGestures.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "tovi/core/Wire.h"

namespace tovi {
namespace {

using Points = std::map<TrackpadGestures::FingerId, InputPoint>;

InputPoint minus(InputPoint a, InputPoint b) { return {a.x - b.x, a.y - b.y}; }
double length(InputPoint v) { return std::hypot(v.x, v.y); }
double dot(InputPoint a, InputPoint b) { return a.x * b.x + a.y * b.y; }

// The mean of the points, summed in ascending id order; (0, 0) for none.
InputPoint centroid(const Points& points) {
    if (points.empty()) return {};
    InputPoint sum;
    for (const auto& [id, p] : points) {
        sum.x += p.x;
        sum.y += p.y;
    }
    const auto n = static_cast<double>(points.size());
    return {sum.x / n, sum.y / n};
}

// The mean distance of the points from `around`; 0 for none.
double spread(const Points& points, InputPoint around) {
    if (points.empty()) return 0;
    double sum = 0;
    for (const auto& [id, p] : points) sum += length(minus(p, around));
    return sum / static_cast<double>(points.size());
}

} // namespace

std::optional<TrackpadGestures::Gesture> TrackpadGestures::gestureNamed(std::string_view name) {
    return Wire::enumFromWireName<Gesture>(name);
}

TrackpadGesture TrackpadGestures::record(Gesture gesture, int fingers) {
    return TrackpadGesture{std::string(Wire::wireName(gesture)), fingers};
}

// Binary search needs `armedBy_` sorted, which `down` does right after filling it.
bool TrackpadGestures::isArmed(FingerId id) const {
    return std::binary_search(armedBy_.begin(), armedBy_.end(), id);
}

TrackpadGestures::Output TrackpadGestures::down(FingerId id, InputPoint at, double time, bool holding) {
    if (fingers_.empty()) {
        silent = false;
        travelled_ = false;
        cancelledEarly_ = false;
        done_ = false;
        armedBy_.clear();
        armedAt_.clear();
        others_.clear();
        track_.clear();
    }
    fingers_[id] = Finger{at, time, at};
    const std::size_t n = fingers_.size();
    if (n >= 5) done_ = true; // a fifth finger abandons the chord

    // A finger landing after arming is measured from its own landing point and never joins the
    // armed three.
    if (armed()) {
        others_[id] = Other{at, at};
        return Output::none();
    }
    if (n < 3 || holding || travelled_) return Output::none();

    // Silencing is reported once per sequence, and also when the chord can no longer arm.
    const Output answer = silent ? Output::none() : Output::silenced();
    silent = true;
    if (done_ || cancelledEarly_) return answer;

    std::vector<std::pair<double, FingerId>> landings;
    landings.reserve(n);
    for (const auto& [finger, record] : fingers_) landings.emplace_back(record.landedAt, finger);
    std::sort(landings.begin(), landings.end());
    // At least three fingers are down here. Using the latest three lets a finger that has long
    // been resting stay outside the chord when three more land together.
    const std::vector<std::pair<double, FingerId>> lastThree(landings.end() - 3, landings.end());
    if (chordWindow < time - lastThree.front().first) return answer;

    for (const auto& [landedAt, finger] : lastThree) armedBy_.push_back(finger);
    std::sort(armedBy_.begin(), armedBy_.end());
    // Movement is measured from where the fingers are at arming, not from where they landed.
    for (auto finger : armedBy_) armedAt_[finger] = fingers_[finger].now;
    for (const auto& [finger, record] : fingers_) {
        if (!isArmed(finger)) others_[finger] = Other{record.now, record.now};
    }
    // This first sample gives `speed` a reference even if no armed finger moves before the lift.
    track_.push_back({time, centroid(armedAt_)});
    return answer;
}

void TrackpadGestures::moved(FingerId id, InputPoint to, double time) {
    const auto found = fingers_.find(id);
    if (found == fingers_.end()) return;
    found->second.now = to;
    if (armed()) {
        if (auto other = others_.find(id); other != others_.end()) other->second.now = to;
        if (!done_ && isArmed(id)) track_.push_back({time, centroid(nowOfArmed())});
        return;
    }
    // Travel this far before arming rules the chord out until the pad has been empty.
    if (length(minus(to, found->second.landed)) >= chordTravel) travelled_ = true;
}

TrackpadGestures::Output TrackpadGestures::up(FingerId id, InputPoint at, double time) {
    const auto found = fingers_.find(id);
    if (found == fingers_.end()) return Output::none();
    found->second.now = at;
    if (auto other = others_.find(id); other != others_.end()) other->second.now = at;
    Output answer;
    if (armed() && !done_ && isArmed(id)) {
        // Later lifts find this set and return the default output, so the gesture is decided once.
        done_ = true;
        answer = decide(time);
    }
    // Erased only after the decision, because `nowOfArmed` would otherwise use the finger's arming
    // position instead of its lift point.
    fingers_.erase(id);
    return answer;
}

// A cancelled armed finger ends the gesture without a decision. Before arming, any cancel prevents
// arming for the rest of the sequence.
void TrackpadGestures::cancel(FingerId id) {
    if (fingers_.erase(id) == 0) return;
    if (armed()) {
        done_ = true;
    } else {
        cancelledEarly_ = true;
    }
}

Points TrackpadGestures::nowOfArmed() const {
    Points points;
    for (auto id : armedBy_) {
        const auto found = fingers_.find(id);
        points[id] = found != fingers_.end() ? found->second.now : armedAt_.at(id);
    }
    return points;
}

// Average speed since the newest sample at least `flickWindow` old, or since the first sample if
// none is that old. The loop relies on samples being in time order.
double TrackpadGestures::speed(InputPoint to, double at) const {
    if (track_.empty()) return 0;
    const Sample* reference = &track_.front();
    for (const auto& sample : track_) {
        if (sample.time <= at - flickWindow) reference = &sample;
    }
    const double dt = at - reference->time;
    if (!(dt > 0)) return 0;
    return length(minus(to, reference->at)) / dt;
}

TrackpadGestures::Output TrackpadGestures::decide(double liftAt) const {
    Points start = armedAt_;
    Points now = nowOfArmed();
    const InputPoint c0 = centroid(start);
    const InputPoint c1 = centroid(now);
    const InputPoint d = minus(c1, c0);
    const double distance = length(d);

    std::vector<const Other*> movers;
    std::vector<FingerId> moverIds;
    for (const auto& [id, other] : others_) {
        if (length(minus(other.now, other.start)) >= chordTravel) {
            movers.push_back(&other);
            moverIds.push_back(id);
        }
    }
    // Each extra finger that travelled counts, up to four in total; a resting one does not. Three
    // armed fingers and a still thumb give 3.
    const int fingers = std::min(3 + static_cast<int>(movers.size()), 4);

    const bool swipes = distance >= swipeDistance || (distance >= flickDistance && speed(c1, liftAt) >= flickSpeed);
    if (swipes) {
        const double ax = std::fabs(d.x);
        const double ay = std::fabs(d.y);
        // One axis must clearly dominate. A diagonal movement is no swipe but can still be a pinch
        // or spread.
        if (std::max(ax, ay) >= std::min(ax, ay) * axisRatio) {
            Gesture gesture;
            InputPoint direction;
            if (ax > ay) {
                gesture = d.x < 0 ? Gesture::swipeLeft : Gesture::swipeRight;
                direction = {d.x < 0 ? -1.0 : 1.0, 0};
            } else {
                gesture = d.y < 0 ? Gesture::swipeUp : Gesture::swipeDown;
                direction = {0, d.y < 0 ? -1.0 : 1.0};
            }
            const double along = dot(d, direction);
            bool together = true;
            for (const auto& [id, from] : start) {
                // Every armed finger must cover its share of the common movement, so one that lags
                // behind or goes the other way stops the swipe.
                if (dot(minus(now.at(id), from), direction) < swipeShare * along) together = false;
            }
            for (const auto* mover : movers) {
                // Extra fingers face a looser test: they may lag, but not move back by that share
                // or more.
                if (!(dot(minus(mover->now, mover->start), direction) > -swipeShare * along)) together = false;
            }
            if (together) return Output::decided(gesture, fingers);
        }
    }

    // Extra fingers that travelled join the spread measurement at both ends, so the two sets hold
    // the same fingers. Resting ones are left out.
    for (std::size_t i = 0; i < movers.size(); ++i) {
        start[moverIds[i]] = movers[i]->start;
        now[moverIds[i]] = movers[i]->now;
    }
    const double s0 = spread(start, centroid(start));
    // With all starting points in one place there is no size to compare with, and the division
    // would fail.
    if (!(s0 > 0)) return Output::none();
    const double s1 = spread(now, centroid(now));
    // A mean distance from the centre going from 0.2 to 0.1 gives 0.5, a shrink by half. Ratios
    // between the two limits give no gesture.
    const double ratio = s1 / s0;
    if (ratio <= 1 - pinchRatio) return Output::decided(Gesture::pinch, fingers);
    if (ratio >= 1 + pinchRatio) return Output::decided(Gesture::spread, fingers);
    return Output::none();
}

} // namespace tovi
