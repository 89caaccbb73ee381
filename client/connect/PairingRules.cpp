/*
 * Translates a refused pairing result into the problem to show, and decides whether a busy answer
 * earns another attempt and after what wait. Both translations pass on an unknown reason's message
 * first, then match known reasons, and end in a general kind. Nothing is stored here, so the
 * caller has to remember that a busy retry was used.
 */
#include "PairingRules.h"

#include <algorithm>

namespace tovi::PairingRules {
namespace {

using Kind = PairingProblem::Kind;

PairingProblem wrongCode(const PairResult& result) {
    // A missing or negative count becomes 0: -3 gives 0, 4 stays 4.
    const auto tries = result.triesLeft.value_or(0);
    return PairingProblem::wrongCode(tries >= 1 ? tries : 0);
}

} // namespace

PairingProblem problem(const PairResult& result, const std::string& mac) {
    if (auto said = result.unknownReasonMessage()) return PairingProblem::of(Kind::macSaid, std::move(*said));
    const auto reason = result.reason.value_or("");
    if (reason == PairResult::code) return wrongCode(result);
    if (reason == PairResult::expired) return PairingProblem::of(Kind::expired);
    if (reason == PairResult::stopped) return PairingProblem::of(Kind::stopped, mac);
    return PairingProblem::of(Kind::notPairing, mac);
}

PairingProblem homeProblem(const PairResult& result, const std::string& mac, bool overStream) {
    if (auto said = result.unknownReasonMessage()) return PairingProblem::of(Kind::macSaid, std::move(*said));
    // The home sentences tell the person to tap the Mac again, so an ask over a running stream
    // takes the general ones.
    if (overStream) return problem(result, mac);
    const auto reason = result.reason.value_or("");
    if (reason == PairResult::code) return wrongCode(result);
    if (reason == PairResult::stopped) return PairingProblem::of(Kind::homeStopped, mac);
    if (reason == PairResult::expired) return PairingProblem::of(Kind::homeExpired, mac);
    return PairingProblem::of(Kind::homeClosed, mac);
}

PairingProblem codeProblem(PairingCode::Problem problem) {
    return PairingProblem::of(problem == PairingCode::Problem::length ? Kind::codeLength : Kind::codeTypo);
}

std::optional<Seconds> busyRetry(const PairResult& result, bool busyRetried) {
    // At most one retry: a second busy answer falls through to the ordinary problem.
    if (result.ok || busyRetried || result.reason != PairResult::busy) return std::nullopt;
    double wait = result.retryAfter.value_or(busyDefault);
    if (!(wait == wait)) wait = busyDefault; // NaN cannot arrive through the decoder; stay safe anyway
    // NaN had to be replaced first, because it would pass through both comparisons unchanged.
    wait = std::max(std::min(wait, busyLongest), busyShortest);
    return Seconds(wait);
}

} // namespace tovi::PairingRules
