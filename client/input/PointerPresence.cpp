/*
 * Answers from the current fields and the given time whether a pointer sprite is drawn and where.
 * `showsOwn` holds the rule for each surface, and the other queries add the streaming and control
 * conditions to it. The linger depends on `setFingersOnTrackpad` having recorded the lift.
 */
#include "input/PointerPresence.h"

namespace tovi {

bool PointerPresence::showsOwn(double now) const {
    switch (origin) {
    case Origin::trackpad: {
        // Strictly later, so at the exact time `lingerEndsAt` returns the pointer still shows.
        const bool lingerOver = trackpadLinger && trackpadLiftedAt && now > *trackpadLiftedAt + *trackpadLinger;
        return portrait && !lingerOver;
    }
    case Origin::pictureTrackpad:
        return true;
    case Origin::pencil:
        return pencilShowsPointer;
    case Origin::none:
        return false;
    }
    return false;
}

std::optional<InputPoint> PointerPresence::sprite(double now) const {
    if (!streaming) return std::nullopt;
    if (control == Control::elsewhere) return macInside ? mac : std::nullopt;
    return showsOwn(now) ? own : std::nullopt;
}

bool PointerPresence::recentresOnNewFrame(double now) const {
    return control == Control::here && own && streaming && showsOwn(now);
}

std::optional<double> PointerPresence::lingerEndsAt(double now) const {
    if (!streaming || control != Control::here || origin != Origin::trackpad || !own) return std::nullopt;
    if (!trackpadLinger || !trackpadLiftedAt || !showsOwn(now)) return std::nullopt;
    return *trackpadLiftedAt + *trackpadLinger;
}

void PointerPresence::setFingersOnTrackpad(int count, double now) {
    const int before = fingersOnTrackpad;
    fingersOnTrackpad = count;
    if (count > 0) {
        trackpadLiftedAt.reset();
    } else if (before > 0) {
        trackpadLiftedAt = now;
    }
}

} // namespace tovi
