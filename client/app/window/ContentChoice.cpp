/*
 * Picks a window's content by testing the state from the strongest claim to the weakest, and gives
 * the result its name; neither function keeps any state.
 */
#include "ContentChoice.h"

namespace tovi::ContentChoice {

WindowContent choose(const State& state) {
    // A file channel beside an ordinary session has filesOnly false and falls through to the
    // connection tests.
    if (state.fileChannel && state.filesOnly) return WindowContent::filesOnly;
    if (state.connected && state.viewOnly) return WindowContent::viewOnly;
    if (state.connected) return WindowContent::stream;
    return WindowContent::connect;
}

std::string_view name(WindowContent content) {
    switch (content) {
    case WindowContent::filesOnly: return "filesOnly";
    case WindowContent::viewOnly: return "viewOnly";
    case WindowContent::stream: return "stream";
    case WindowContent::connect: break;
    }
    return "connect";
}

} // namespace tovi::ContentChoice
