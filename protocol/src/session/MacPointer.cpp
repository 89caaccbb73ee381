/*
 * Gives a position only when the pointer is inside and both coordinates are finite; rounded keeps
 * four decimals, so 0.12345678 becomes 0.1235.
 */
#include "tovi/session/MacPointer.h"

#include <cmath>

namespace tovi {

std::optional<std::pair<double, double>> MacPointer::position() const {
    if (!inside.value_or(false) || !x || !y || !std::isfinite(*x) || !std::isfinite(*y)) return std::nullopt;
    return std::pair{*x, *y};
}

double MacPointer::rounded(double value) {
    return std::round(value * 10000) / 10000;
}

} // namespace tovi
