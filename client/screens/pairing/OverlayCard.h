#pragma once

// Where the pairing overlay's card sits in its window: at most 640 points wide in a low window,
// else 420, and 32 less than the width left of a vertical fold (else the window's); centred in
// the room above a horizontal fold (else the window), in a region that hugs the leading edge, and
// moved to the top only while its code field holds the keyboard and an on-screen keyboard would
// cover the centred card, unless only the top half is used. A desktop with a hardware keyboard
// has no such panel, so the card stays where the person aimed. Pure.

#include <optional>

#include "screens/connect/ConnectLayout.h"

namespace tovi::OverlayCard {

struct Place {
    double x = 0, y = 0, width = 0;
    bool operator==(const Place&) const = default;
};

// `cardHeight` is the card's own height; it keeps 16 points above and below. `keyboardTop` is
// where an on-screen keyboard begins, in the window's points, while one is shown.
Place place(const ConnectLayout& layout, double cardHeight, bool codeFocused, std::optional<double> keyboardTop = std::nullopt);

} // namespace tovi::OverlayCard
