#pragma once

// The pure rules every pairing flow shares: turning a refused answer into a problem, and the one
// retry after a "busy" answer.

#include <optional>
#include <string>

#include "PairingProblem.h"
#include "tovi/core/Scheduler.h"
#include "tovi/pairing/PairResult.h"
#include "tovi/pairing/PairingCode.h"

namespace tovi::PairingRules {

inline constexpr double busyDefault = 1;
inline constexpr double busyLongest = 10;
inline constexpr double busyShortest = 0.2;

// A refusal away from home (and over a running stream): the Mac's own words first, then by reason.
PairingProblem problem(const PairResult& result, const std::string& mac);
// A refusal on the same network, or over a running stream (which follows the away rule).
PairingProblem homeProblem(const PairResult& result, const std::string& mac, bool overStream);

// A typed code that fails its check.
PairingProblem codeProblem(PairingCode::Problem problem);

// The wait before the one repetition of an attempt refused as "busy": retryAfter (1 s when
// absent) held to 0.2…10 s. Nothing when the answer is not a busy refusal, or the attempt was
// already the repetition.
std::optional<Seconds> busyRetry(const PairResult& result, bool busyRetried);

} // namespace tovi::PairingRules
