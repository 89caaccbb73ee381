#pragma once

// Whether and where to draw the client's own pointer sprite over the picture: at the Mac's reported
// pointer, or at the device's own pointer while one of its surfaces drives it. A plain value owned
// by the session on the main thread; both decisions are branch-only functions of its fields.
// Positions are picture fractions.
#include <optional>

#include "input/InputPoint.h"

namespace tovi {

struct PointerPresence {
    enum class Control { here, elsewhere };
    enum class Origin { trackpad, pictureTrackpad, pencil, none };

    Control control = Control::elsewhere;       // copied from the feed before every decision
    std::optional<InputPoint> mac;              // copied from the feed
    bool macInside = false;                     // copied from the feed
    std::optional<InputPoint> own;              // the device's own pointer
    Origin origin = Origin::none;               // which surface drives `own`
    bool portrait = false;                      // the portrait layout is shown
    bool streaming = false;                     // a picture source is streamed
    bool pencilShowsPointer = false;            // fixed at creation
    std::optional<double> trackpadLinger;       // seconds; fixed at creation (none: never runs out)
    int fingersOnTrackpad = 0;
    std::optional<double> trackpadLiftedAt;     // uptime seconds; none while fingers are down

    // Where to draw the sprite, or nothing to hide it. `now` is uptime in seconds.
    std::optional<InputPoint> sprite(double now) const;
    // Whether the own pointer is in use so that a new picture frame moves it to the middle.
    bool recentresOnNewFrame(double now) const;
    // When a shown trackpad pointer will be hidden by the linger running out, if it will.
    std::optional<double> lingerEndsAt(double now) const;

    // Sets the finger count; lifting the last finger starts the linger at `now`.
    void setFingersOnTrackpad(int count, double now);

    bool operator==(const PointerPresence&) const = default;

private:
    bool showsOwn(double now) const;
};

} // namespace tovi
