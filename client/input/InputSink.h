#pragma once

// The narrow way out of the input rules: the stream screen hands each input surface these
// closures (wired to the session's send) and the surface calls them on the main thread, in event
// order. The rules themselves only return events; a surface passes them on here.
#include <functional>
#include <vector>

#include "tovi/session/InputEvent.h"
#include "tovi/session/TrackpadGesture.h"

namespace tovi {

struct InputSink {
    std::function<void(const InputEvent&)> send;
    // Answers whether the gesture went out (gestures may be switched off or unsupported).
    std::function<bool(const TrackpadGesture&)> sendGesture;

    void sendAll(const std::vector<InputEvent>& events) const {
        if (!send) return;
        for (const auto& event : events) send(event);
    }
};

} // namespace tovi
