#pragma once

// What a window shows, chosen from its session object's published state on every change: a
// files-only file channel wins over everything, then a connected view-only session, then any
// connected session, else the connect screen.

#include <string_view>

namespace tovi {

enum class WindowContent { filesOnly, viewOnly, stream, connect };

namespace ContentChoice {

struct State {
    bool fileChannel = false; // the client holds a file channel
    bool filesOnly = false;   // that channel belongs to a files-only connection
    bool connected = false;
    bool viewOnly = false;
};

WindowContent choose(const State& state);
// "filesOnly", "viewOnly", "stream" or "connect": the name the window's views switch on.
std::string_view name(WindowContent content);

} // namespace ContentChoice
} // namespace tovi
