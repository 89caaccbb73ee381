#pragma once

// The finger recognisers of a touch surface, fed with per-finger down, move, up and cancel reports
// (view points, seconds): a tap of one or two fingers, a press held still, a pan of one or two
// fingers with translation and velocity, and an immediate single-finger tracker. Qt-free; the
// press timer runs on the given Scheduler. Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "input/InputPoint.h"
#include "tovi/core/Scheduler.h"

namespace tovi {

class FingerGestures {
public:
    enum class Phase { began, changed, ended, cancelled };
    using FingerId = long long;

    struct Pan {
        Phase phase = Phase::began;
        InputPoint location;    // centroid of the fingers
        InputPoint translation; // since the pan's first finger landed, kept continuous across finger changes
        InputPoint velocity;    // points per second, over the last tenth of a second
        int touches = 0;
    };

    struct Tuning {
        double slop = 10;          // travel that makes a pan and fails taps and presses
        double pressDelay = 0.45;  // a held press
        int panMaxTouches = 2;
        bool panAfterPress = false; // the pan may still begin after a held press fired
    };

    FingerGestures(std::shared_ptr<Scheduler> scheduler, Tuning tuning);
    ~FingerGestures();
    FingerGestures(const FingerGestures&) = delete;
    FingerGestures& operator=(const FingerGestures&) = delete;

    std::function<void(InputPoint at, int fingers)> onTap;
    std::function<void(Phase, InputPoint at)> onPress;
    std::function<void(const Pan&)> onPan;
    // Fires at the first finger's landing and on every move until the last finger lifts;
    // `sawSecondFinger` once more than one finger was down at a landing.
    std::function<void(Phase, InputPoint at, bool sawSecondFinger)> onTrack;
    std::function<void(int)> onCount;

    void down(FingerId id, InputPoint at, double time);
    void moved(FingerId id, InputPoint at, double time);
    void up(FingerId id, InputPoint at, double time);
    void cancel(FingerId id);
    void cancelAll();

    int fingers() const { return static_cast<int>(fingers_.size()); }
    bool panning() const { return panning_; }
    bool tracking() const { return tracking_; }
    bool sawSecondFinger() const { return sawSecond_; }

private:
    InputPoint centroid() const;
    InputPoint translation() const;
    void rebase(InputPoint before);
    void sample(double time);
    InputPoint velocity() const;
    void armPress();
    void disarmPress();
    void endSequence(bool cancelled);
    void report(Phase phase);

    std::shared_ptr<Scheduler> scheduler_;
    Tuning tuning_;
    std::map<FingerId, InputPoint> fingers_;
    int most_ = 0;            // most fingers down at once in this sequence
    InputPoint start_;        // centroid at the first landing
    InputPoint offset_;       // keeps the translation continuous when fingers come and go
    bool travelled_ = false;  // moved beyond the slop
    bool panning_ = false;
    bool pressed_ = false;    // the held press fired
    bool tracking_ = false;
    bool sawSecond_ = false;
    std::optional<Scheduler::TimerId> pressTimer_;
    struct Sample {
        double time;
        InputPoint at;
    };
    std::vector<Sample> samples_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tovi
