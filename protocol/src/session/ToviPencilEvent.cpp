/*
 * Holds pencil input within fixed ranges: position and pressure in 0 to 1, tilt in -1 to 1. The
 * constructor does the limiting, so `clamped` only has to build a new event from the current
 * fields.
 */
#include "tovi/session/ToviPencilEvent.h"

namespace tovi {
namespace {

// Comparisons with NaN are false, so NaN passes through.
double clamp(double value, double low, double high) {
    // With `<=`, a negative zero also becomes plain zero when the low end is 0.
    if (value <= low) value = low;
    if (value > high) value = high;
    return value;
}

} // namespace

ToviPencilEvent::ToviPencilEvent(PointerAction action, double x, double y, double pressure, double tiltX, double tiltY)
    : action(action), x(clamp(x, 0, 1)), y(clamp(y, 0, 1)), pressure(clamp(pressure, 0, 1)), tiltX(clamp(tiltX, -1, 1)),
      tiltY(clamp(tiltY, -1, 1)) {}

ToviPencilEvent ToviPencilEvent::clamped() const {
    return {action, x, y, pressure, tiltX, tiltY};
}

} // namespace tovi
