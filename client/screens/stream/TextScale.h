#pragma once

// The reading text scale of the "Aa" ruler: its steps, how a drag maps to a step and how a
// factor is printed. Pure.

#include <array>
#include <optional>
#include <string>

namespace tovi::TextScale {

inline constexpr std::array<double, 5> steps{0.5, 0.75, 1.0, 1.25, 1.5};

// "%.2f" with trailing zeros and then a trailing point removed: 1, 1.25, 0.5.
std::string label(double factor);
// The nearest step to a value clamped to 0.5…1.5; a tie goes to the smaller step.
double snap(double value);
// The snapped factor of a drag that began at `startX` on `startValue` and is now at `x`.
double dragged(double startValue, double startX, double x, double pointsPerStep);
// Finger travel per step: 44 points for buttons at least 60 tall, else 40.
double pointsPerStep(double buttonHeight);
// The accessibility adjustments: the step after or before `current` (an off-step value counts
// as 1.0), kept within the steps.
double increment(std::optional<double> current);
double decrement(std::optional<double> current);

} // namespace tovi::TextScale
