#pragma once

// Who controls the Mac's pointer, shared by the session's network queue (input sent, the Mac's
// pointer reports) and the main thread (sprite, trackpad). The state is a plain value; the feed
// guards it with one mutex held only for a few field reads or writes, never across a call out.
// Positions are picture fractions; times are seconds of the media clock.
#include <cstddef>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

#include "input/InputPoint.h"
#include "input/PointerPresence.h"
#include "tovi/session/InputEvent.h"
#include "tovi/session/MacPointer.h"

namespace tovi {

struct PointerFeedState {
    static constexpr double recentWindow = 3.0;     // seconds of sent positions kept
    static constexpr std::size_t recentLimit = 1024;
    static constexpr double echoTolerance = 0.002;   // per axis

    struct Recent {
        double at = 0;
        InputPoint point;
        bool operator==(const Recent&) const = default;
    };

    // What one sent input event contributes: pointer and pencil events move the anchor, scroll
    // events are only remembered, text and key events only take control.
    struct Sent {
        enum class Kind { pointer, scroll, other };
        Kind kind = Kind::other;
        InputPoint point;
        static Sent pointer(InputPoint p) { return {Kind::pointer, p}; }
        static Sent scroll(InputPoint p) { return {Kind::scroll, p}; }
        static Sent other() { return {Kind::other, {}}; }
        // The contribution of an input event as the session sends it.
        static Sent of(const InputEvent& event);
    };

    PointerPresence::Control control = PointerPresence::Control::elsewhere;
    std::optional<InputPoint> mac;
    bool macInside = false;
    std::optional<InputPoint> anchor; // the last absolute position sent, or the Mac's that replaced it
    int reseeds = 0;                  // how often the anchor was taken over from the Mac
    bool carrying = false;            // control carried over a path change until the next report or send
    std::vector<Recent> recent;       // oldest first

    // Positions sent at most 3 s before `now`, oldest first.
    std::vector<InputPoint> recentPoints(double now) const;

    bool operator==(const PointerFeedState&) const = default;

private:
    friend class PointerFeed;
    // Appends a sent position after dropping those older than 3 s; never more than 1024 kept.
    void remember(InputPoint point, double now);
};

class PointerFeed {
public:
    // Records one input event being sent; true when control had been elsewhere (redraw the pointer).
    bool sent(PointerFeedState::Sent what, double now);
    // A pointer report of the Mac. While control is carried over a path change, a report within
    // 0.002 of what the device sent is its own echo and is ignored (false). Any other report hands
    // control to the Mac's pointer and re-seeds the anchor; answers true.
    bool received(const MacPointer& report, double now);
    // After the connection moved to another path: keep the device's control until the Mac speaks.
    void pathMoved();
    // On tear-down: back to the initial state, except that the re-seed count is kept.
    void reset();

    PointerFeedState state() const;
    // What the trackpad re-seeds from: the anchor and the re-seed count.
    struct Seed {
        std::optional<InputPoint> anchor;
        int reseeds = 0;
    };
    Seed seed() const;
    // Copies control, the Mac's position and whether it is inside into a presence.
    void copyInto(PointerPresence& presence) const;

private:
    mutable std::mutex lock_;
    PointerFeedState state_;
};

} // namespace tovi
