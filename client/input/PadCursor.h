#pragma once

// The trackpad's own cursor: it follows relative finger movement and is re-seeded from the
// pointer feed's anchor whenever the feed counted a re-seed, so movement continues from where the
// Mac's pointer really is. Owned by the trackpad surface; picture fractions.
#include <algorithm>
#include <optional>

#include "input/InputPoint.h"

namespace tovi {

struct PadCursor {
    InputPoint cursor{0.5, 0.5};
    int reseedsSeen = 0;

    // Takes over the anchor when the feed's count differs from the one last seen; true when it moved.
    bool follow(std::optional<InputPoint> anchor, int reseeds) {
        if (reseeds == reseedsSeen) return false;
        reseedsSeen = reseeds;
        if (!anchor) return false;
        cursor = clamped(*anchor);
        return true;
    }
    // Moves by a relative step, kept inside the picture.
    void move(double dx, double dy) { cursor = clamped({cursor.x + dx, cursor.y + dy}); }

    static InputPoint clamped(InputPoint p) { return {std::clamp(p.x, 0.0, 1.0), std::clamp(p.y, 0.0, 1.0)}; }

    bool operator==(const PadCursor&) const = default;
};

} // namespace tovi
