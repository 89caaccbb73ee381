#pragma once

// Watches the fingers on a surface and feeds them to the multi-finger recogniser, numbering
// simultaneous fingers from left to right. It never takes touches from the surface's own
// gestures; it reports when the recogniser falls silent (three or more fingers began a stroke)
// and when it decides a gesture. Qt-free; main thread only.
#include <functional>
#include <map>
#include <vector>

#include "input/InputPoint.h"
#include "input/TrackpadGestures.h"

namespace tovi {

class StrokeObserver {
public:
    // One touch point of a report; `finger` false for a pen or pointer touch.
    struct Touch {
        long long key = 0; // the platform's identity of the touch
        InputPoint at;
        double time = 0;
        bool finger = true;
    };

    TrackpadGestures strokes;
    std::function<bool()> holding = [] { return false; };
    std::function<void()> onSilenced = [] {};
    std::function<void(TrackpadGestures::Gesture, int)> onGesture = [](TrackpadGestures::Gesture, int) {};

    bool silent() const { return strokes.silent; }

    void began(std::vector<Touch> touches);
    void moved(std::vector<Touch> touches);
    void ended(std::vector<Touch> touches);
    void cancelled(std::vector<Touch> touches);
    // The touch sequence is over: fingers still tracked are cancelled, in ascending number order.
    void reset();

private:
    static std::vector<Touch> ordered(std::vector<Touch> touches);

    std::map<long long, TrackpadGestures::FingerId> ids_;
    TrackpadGestures::FingerId nextID_ = 0;
};

} // namespace tovi
