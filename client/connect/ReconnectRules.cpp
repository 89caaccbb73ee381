/*
 * Words the reconnect status by failure count and decides when a lost Mac may be dialled away from
 * home. Both are pure functions of their arguments, so the caller keeps the clock and the
 * counters.
 */
#include "connect/ReconnectRules.h"

namespace tovi::DiscoveryPolicy {

std::string reconnectLine(const std::string& mac, int failed, bool direct) {
    // Tested from the highest count: 0 to 2 failures reconnect, 3 to 11 report no answer, 12
    // stops.
    if (failed >= 12) return "Stopped trying to reach " + mac + ". Tap it to try again.";
    if (failed < 3) return "Reconnecting to " + mac + (direct ? " directly\u2026" : "\u2026");
    return mac + " isn\u2019t answering. It may be asleep. Velnor Tovi keeps trying, or tap it to try now.";
}

AwayRedial awayRedial(double lostAt, bool rememberedDirect, bool listedAtHome, std::optional<double> leftAt,
                      double nextRemoteAt, std::optional<double> rowRecheckAt, double now) {
    const double end = lostAt + awayAllowance;
    if (now >= end) return {true, false, std::nullopt};
    std::optional<double> awayAt;
    if (!listedAtHome) {
        double wait = lostAt + (rememberedDirect ? awayDirectWait : awayWait);
        if (leftAt) wait = std::max(wait, *leftAt + awayLeftWait);
        // Both the wait and the back-off must be over. A loss at 1000 waits until 1003, but
        // leaving the listing at 1001 makes that 1011.
        if (now >= wait && now >= nextRemoteAt) return {false, true, std::nullopt};
        awayAt = now < wait ? wait : nextRemoteAt;
    }
    double recheck = end;
    if (rowRecheckAt) recheck = std::min(recheck, *rowRecheckAt);
    if (awayAt) recheck = std::min(recheck, *awayAt);
    return {false, false, recheck};
}

} // namespace tovi::DiscoveryPolicy
