/*
 * Picks the display mode nearest a wanted pixel size and scale. Candidates are compared in steps,
 * each used only when the one before is even: fit, pixel density, being the current mode, then
 * refresh rate.
 */
#include "tovi/settings/ToviResolution.h"

#include <cmath>

namespace tovi {

namespace {

// How a step compares a candidate with the best so far.
enum class Verdict { replace, keep, even };

// Smaller wins; a score that is not a number keeps the best.
Verdict smaller(double candidate, double best) {
    if (candidate == best) return Verdict::even;
    if (std::isnan(candidate) || std::isnan(best)) return Verdict::keep;
    return candidate < best ? Verdict::replace : Verdict::keep;
}

double fitScore(const ToviResolution& mode, double width, double height) {
    const double a = std::log(static_cast<double>(mode.pixelWidth) / width);
    const double b = std::log(static_cast<double>(mode.pixelHeight) / height);
    // Logarithms make twice and half the size equally far off, and the last term charges for a
    // changed shape. Doubling both sides scores about 1.39; doubling the width while halving the
    // height scores about 2.77.
    return (std::abs(a) + std::abs(b)) + std::abs(a - b);
}

double densityScore(const ToviResolution& mode, double scale) {
    return std::abs(std::log(static_cast<double>(mode.pixelWidth) / static_cast<double>(mode.width) / scale));
}

} // namespace

std::optional<ToviResolution> ToviResolutionOptions::closest(PixelSize size, double scale) const {
    // Written as negated comparisons so that a size that is not a number is refused too.
    if (!(size.width > 0) || !(size.height > 0) || choices.empty()) return std::nullopt;
    // fmax ignores a scale that is not a number.
    const double effective = std::fmax(1.0, scale);

    const auto better = [&](const ToviResolution& candidate, const ToviResolution& best) {
        if (const auto fit = smaller(fitScore(candidate, size.width, size.height), fitScore(best, size.width, size.height));
            fit != Verdict::even)
            return fit == Verdict::replace;
        if (const auto density = smaller(densityScore(candidate, effective), densityScore(best, effective));
            density != Verdict::even)
            return density == Verdict::replace;
        const bool candidateCurrent = candidate.id == current;
        const bool bestCurrent = best.id == current;
        if (candidateCurrent || bestCurrent) return candidateCurrent && !bestCurrent;
        return candidate.hz > best.hz;
    };

    const ToviResolution* best = &choices.front();
    for (std::size_t i = 1; i < choices.size(); ++i) {
        // Only a strictly better candidate replaces the best, so on a full tie the earlier choice
        // stays.
        if (better(choices[i], *best)) best = &choices[i];
    }
    return *best;
}

} // namespace tovi
