#pragma once

// Recognises the multi-finger gestures forwarded to the Mac: three- or four-finger swipes (by
// distance or by a quick flick) and pinch or spread. A pure value driven by per-finger down, move,
// up and cancel reports (positions in view points, times in seconds); it owns no touches or timers.
// Main thread only.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "input/InputPoint.h"
#include "tovi/session/TrackpadGesture.h"

namespace tovi {

class TrackpadGestures {
public:
    enum class Gesture { swipeUp, swipeDown, swipeLeft, swipeRight, pinch, spread };
    using FingerId = std::int64_t;

    struct Output {
        enum class Kind { nothing, silence, gesture };
        Kind kind = Kind::nothing;
        Gesture gesture = Gesture::swipeUp;
        int fingers = 0;

        static Output none() { return {}; }
        static Output silenced() { return {Kind::silence, Gesture::swipeUp, 0}; }
        static Output decided(Gesture gesture, int fingers) { return {Kind::gesture, gesture, fingers}; }
        bool operator==(const Output&) const = default;
    };

    struct Finger {
        InputPoint landed;
        double landedAt = 0;
        InputPoint now;
    };

    // Tuning (points, seconds, points per second, ratios).
    double chordWindow = 0.15;
    double chordTravel = 24;
    double swipeDistance = 40;
    double flickDistance = 20;
    double flickSpeed = 500;
    double flickWindow = 0.05;
    double axisRatio = 1.3;
    double swipeShare = 0.5;
    double pinchRatio = 0.25;

    // Answered silence in this sequence; the owner's surface ignores single-finger input while set
    // and clears it when a pencil touch begins with no finger down.
    bool silent = false;

    static std::optional<Gesture> gestureNamed(std::string_view name);
    // The record the session sends for a decided gesture.
    static TrackpadGesture record(Gesture gesture, int fingers);

    // `holding`: the owner holds a button down (a long-press drag); no chord arms then.
    Output down(FingerId id, InputPoint at, double time, bool holding);
    void moved(FingerId id, InputPoint to, double time);
    Output up(FingerId id, InputPoint at, double time);
    void cancel(FingerId id);

    std::size_t fingersDown() const { return fingers_.size(); }

private:
    struct Other {
        InputPoint start;
        InputPoint now;
    };
    struct Sample {
        double time = 0;
        InputPoint at;
    };

    bool armed() const { return !armedBy_.empty(); }
    bool isArmed(FingerId id) const;
    std::map<FingerId, InputPoint> nowOfArmed() const;
    Output decide(double liftAt) const;
    double speed(InputPoint to, double at) const;

    std::map<FingerId, Finger> fingers_; // ordered by id: sums run in ascending id order
    bool travelled_ = false;
    bool cancelledEarly_ = false;
    std::vector<FingerId> armedBy_; // ascending
    std::map<FingerId, InputPoint> armedAt_;
    std::map<FingerId, Other> others_;
    bool done_ = false;
    std::vector<Sample> track_;
};

constexpr std::array<std::string_view, 6> wireNames(TrackpadGestures::Gesture) {
    return {"swipeUp", "swipeDown", "swipeLeft", "swipeRight", "pinch", "spread"};
}

} // namespace tovi
