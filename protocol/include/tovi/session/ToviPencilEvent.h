#pragma once

#include <tuple>

#include "tovi/session/InputEvent.h"
#include "tovi/core/Wire.h"

namespace tovi {

// One pencil sample (kind toviPencil). Building one clamps position and pressure to 0...1 and
// tilt to -1...1; decoding does not, so the receiver applies `clamped()`. NaN stays NaN (and
// then fails encoding).
struct ToviPencilEvent {
    PointerAction action = PointerAction::move; // move while hovering or drawing, leftDown, leftUp
    double x = 0;                               // picture fractions
    double y = 0;
    double pressure = 0; // force relative to the largest the pencil reports
    double tiltX = 0;    // the lean; (0, 0) upright, length 1 lying flat
    double tiltY = 0;    // positive downward

    ToviPencilEvent() = default;
    ToviPencilEvent(PointerAction action, double x, double y, double pressure, double tiltX, double tiltY);

    ToviPencilEvent clamped() const;

    static constexpr auto wireFields() {
        using P = ToviPencilEvent;
        return std::tuple{Wire::field("action", &P::action), Wire::field("x", &P::x),
                          Wire::field("y", &P::y),           Wire::field("pressure", &P::pressure),
                          Wire::field("tiltX", &P::tiltX),   Wire::field("tiltY", &P::tiltY)};
    }
    bool operator==(const ToviPencilEvent&) const = default;
};

} // namespace tovi
