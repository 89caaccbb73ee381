/*
 * Translates platform touch keys into the recogniser's own rising finger numbers. A finger gets
 * its number in began(), keeps it in `ids_` through its moves, and loses it when it ends, is
 * cancelled or is swept up by reset(). The recogniser's answers on down and up become the two
 * callbacks.
 */
#include "input/surfaces/StrokeObserver.h"

#include <algorithm>

namespace tovi {

std::vector<StrokeObserver::Touch> StrokeObserver::ordered(std::vector<Touch> touches) {
    // Left to right, then top to bottom for equal x; touches at the same point keep their reported
    // order.
    std::stable_sort(touches.begin(), touches.end(), [](const Touch& a, const Touch& b) {
        return a.at.x != b.at.x ? a.at.x < b.at.x : a.at.y < b.at.y;
    });
    return touches;
}

void StrokeObserver::began(std::vector<Touch> touches) {
    for (const auto& touch : ordered(std::move(touches))) {
        if (!touch.finger) {
            // A touch that is not a finger gets no number, but when no fingers are down it clears
            // the silence left by an earlier stroke.
            if (strokes.fingersDown() == 0) strokes.silent = false;
            continue;
        }
        const auto id = nextID_++;
        ids_[touch.key] = id;
        if (strokes.down(id, touch.at, touch.time, holding()).kind == TrackpadGestures::Output::Kind::silence) {
            onSilenced();
        }
    }
}

void StrokeObserver::moved(std::vector<Touch> touches) {
    for (const auto& touch : ordered(std::move(touches))) {
        if (auto found = ids_.find(touch.key); found != ids_.end()) strokes.moved(found->second, touch.at, touch.time);
    }
}

void StrokeObserver::ended(std::vector<Touch> touches) {
    for (const auto& touch : ordered(std::move(touches))) {
        auto found = ids_.find(touch.key);
        // Keys without a number, such as those of a pen, are skipped.
        if (found == ids_.end()) continue;
        const auto id = found->second;
        // The number is dropped before the recogniser and `onGesture` run, so a reset() from that
        // callback cannot cancel this finger again.
        ids_.erase(found);
        const auto out = strokes.up(id, touch.at, touch.time);
        if (out.kind == TrackpadGestures::Output::Kind::gesture) onGesture(out.gesture, out.fingers);
    }
}

void StrokeObserver::cancelled(std::vector<Touch> touches) {
    for (const auto& touch : ordered(std::move(touches))) {
        auto found = ids_.find(touch.key);
        if (found == ids_.end()) continue;
        strokes.cancel(found->second);
        ids_.erase(found);
    }
}

void StrokeObserver::reset() {
    std::vector<TrackpadGestures::FingerId> left;
    for (const auto& [key, id] : ids_) left.push_back(id);
    // The map is ordered by platform key, which need not match the order in which numbers were
    // given.
    std::sort(left.begin(), left.end());
    for (auto id : left) strokes.cancel(id);
    ids_.clear();
}

} // namespace tovi
