/*
 * Maps free values onto the fixed scale steps and prints them. Drags go through snap, while the
 * accessibility adjustments walk the step table by index.
 */
#include "screens/stream/TextScale.h"

#include <algorithm>
#include <cmath>
#include <charconv>

namespace tovi::TextScale {
namespace {

std::size_t indexOf(std::optional<double> current) {
    const double value = current.value_or(1.0);
    for (std::size_t i = 0; i < steps.size(); ++i)
        if (steps[i] == value) return i;
    return 2;
}

} // namespace

std::string label(double factor) {
    // Always a full stop, whatever the user's locale: "1.25", never "1,25".
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, factor, std::chars_format::fixed, 2);
    // If the number does not fit the buffer, the text is empty.
    std::string text(buffer, written.ec == std::errc{} ? written.ptr : buffer);
    while (!text.empty() && text.back() == '0') text.pop_back();
    // Zeros go first, which exposes the point: "1.00" becomes "1." and then "1".
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

double snap(double value) {
    const double clamped = std::clamp(value, steps.front(), steps.back());
    double best = steps.front();
    for (const double step : steps)
        if (std::abs(step - clamped) < std::abs(best - clamped)) best = step;
    return best;
}

double dragged(double startValue, double startX, double x, double pointsPerStep) {
    // From 1.0, a drag of 66 points at 44 per step gives 1.375, halfway between two steps, and
    // snaps to 1.25.
    return snap(startValue + (x - startX) / pointsPerStep * 0.25);
}

double pointsPerStep(double buttonHeight) { return buttonHeight >= 60 ? 44 : 40; }

double increment(std::optional<double> current) { return steps[std::min(indexOf(current) + 1, steps.size() - 1)]; }

double decrement(std::optional<double> current) {
    const auto index = indexOf(current);
    return steps[index == 0 ? 0 : index - 1];
}

} // namespace tovi::TextScale
