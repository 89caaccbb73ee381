#pragma once

// The entries of the view-only screen's tools menu, rebuilt from the session's state whenever it
// changes, in their fixed order; an entry whose condition does not hold is left out. Pure.

#include <string>
#include <vector>

namespace tovi::ViewOnlyTools {

struct State {
    bool showsConnectionStats = false;
    bool actualPixels = false;
    bool hostSharesAudio = false;
    bool playsHostAudio = false;
    // A screenshot editor exists on this system.
    bool screenshots = false;
    bool supportsMotionColor = false;
    bool supportsHDR = false;
    bool supportsFullColor = false;
    bool fullColor = false;
    // The program has a movie recorder for the stream.
    bool recorder = false;
    bool recording = false;
    // A finished recording waits to be saved or discarded.
    bool capturedMovie = false;
};

struct Entry {
    // "stats", "actualPixels", "audio", "screenshot", "colorMode" (the colour-mode picker),
    // "fullColor", "recording"
    std::string action;
    std::string title;
    bool checkable = false;
    bool checked = false;
    bool enabled = true;
    bool operator==(const Entry&) const = default;
};

std::vector<Entry> entries(const State& state);

} // namespace tovi::ViewOnlyTools
