/*
 * Settles who holds the pointer from the order of calls. `sent` takes control for the device and
 * logs positions, while `received` hands it to the Mac and moves the anchor there. After
 * `pathMoved`, reports that match the anchor or a logged position are dropped until another report
 * or a send ends that phase. `state`, `seed` and `copyInto` read under the same lock, so each
 * returns fields that belong together.
 */
#include "input/PointerFeed.h"

#include <cmath>
#include <cstdlib>

namespace tovi {
namespace {

bool near(InputPoint a, InputPoint b) {
    return std::fabs(a.x - b.x) <= PointerFeedState::echoTolerance &&
           std::fabs(a.y - b.y) <= PointerFeedState::echoTolerance;
}

} // namespace

PointerFeedState::Sent PointerFeedState::Sent::of(const InputEvent& event) {
    return std::visit(
        [](const auto& value) -> Sent {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, InputEvent::Pointer>) {
                return pointer({value.x, value.y});
            } else if constexpr (std::is_same_v<T, InputEvent::Scroll> || std::is_same_v<T, InputEvent::ScrollGesture>) {
                return scroll({value.x, value.y});
            } else {
                return other();
            }
        },
        event.value);
}

std::vector<InputPoint> PointerFeedState::recentPoints(double now) const {
    std::vector<InputPoint> points;
    points.reserve(recent.size());
    for (const auto& entry : recent) {
        // Old entries are dropped only when a new one is appended, so age has to be tested again
        // on reading.
        if (now - entry.at <= recentWindow) points.push_back(entry.point);
    }
    return points;
}

void PointerFeedState::remember(InputPoint point, double now) {
    std::erase_if(recent, [now](const Recent& entry) { return now - entry.at > recentWindow; });
    // Keeps the newest 1023 entries, leaving room for the one appended next.
    if (recent.size() >= recentLimit) recent.erase(recent.begin(), recent.end() - (recentLimit - 1));
    recent.push_back({now, point});
}

bool PointerFeed::sent(PointerFeedState::Sent what, double now) {
    std::lock_guard guard(lock_);
    const bool wasElsewhere = state_.control == PointerPresence::Control::elsewhere;
    state_.control = PointerPresence::Control::here;
    state_.carrying = false;
    switch (what.kind) {
    case PointerFeedState::Sent::Kind::pointer:
        state_.anchor = what.point;
        state_.remember(what.point, now);
        break;
    case PointerFeedState::Sent::Kind::scroll:
        // The anchor stays where it was, but an echo of the scroll position can still be
        // recognised.
        state_.remember(what.point, now);
        break;
    case PointerFeedState::Sent::Kind::other:
        break;
    }
    return wasElsewhere;
}

bool PointerFeed::received(const MacPointer& report, double now) {
    std::optional<InputPoint> point;
    if (report.x && report.y && std::isfinite(*report.x) && std::isfinite(*report.y)) point = {*report.x, *report.y};

    std::lock_guard guard(lock_);
    // A report without a usable position skips the echo test and takes control. An ignored echo
    // leaves `carrying` set, so later echoes are ignored too.
    if (state_.carrying && point) {
        if (state_.anchor && near(*state_.anchor, *point)) return false;
        for (const auto& entry : state_.recent) {
            if (now - entry.at <= PointerFeedState::recentWindow && near(entry.point, *point)) return false;
        }
    }
    const bool wasHere = state_.control == PointerPresence::Control::here;
    state_.carrying = false;
    state_.control = PointerPresence::Control::elsewhere;
    if (point) state_.mac = point; // a report outside the picture keeps the last point
    state_.macInside = point && report.inside.value_or(false);
    if (point) {
        // A report at the unchanged anchor still counts if the device had control. Two identical
        // reports after a send therefore raise the count once, not twice.
        const bool moved = state_.anchor != point;
        state_.anchor = point;
        if (wasHere || moved) ++state_.reseeds;
    }
    return true;
}

void PointerFeed::pathMoved() {
    std::lock_guard guard(lock_);
    state_.carrying = state_.control == PointerPresence::Control::here;
}

void PointerFeed::reset() {
    std::lock_guard guard(lock_);
    // PadCursor only checks whether the count differs from the last one it saw. Starting again at
    // 0 could repeat that number and hide a re-seed.
    const int reseeds = state_.reseeds;
    state_ = PointerFeedState{};
    state_.reseeds = reseeds;
}

PointerFeedState PointerFeed::state() const {
    std::lock_guard guard(lock_);
    return state_;
}

PointerFeed::Seed PointerFeed::seed() const {
    std::lock_guard guard(lock_);
    return {state_.anchor, state_.reseeds};
}

void PointerFeed::copyInto(PointerPresence& presence) const {
    std::lock_guard guard(lock_);
    presence.control = state_.control;
    presence.mac = state_.mac;
    presence.macInside = state_.macInside;
}

} // namespace tovi
