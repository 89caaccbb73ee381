#pragma once

// The pure rules of reconnecting a listed Mac: which of its rows to re-dial after a loss, and the
// status line while it is tried. Times are seconds of uptime.

#include <algorithm>
#include <optional>
#include <string>

namespace tovi::DiscoveryPolicy {

template <typename Row>
struct ReconnectPick {
    std::optional<Row> take;
    std::optional<double> recheckAt;
};

inline constexpr double quitSettle = 3.0;     // rows seen before a quit wait this long after it
inline constexpr double directWait = 6.0;     // a direct row waits this long after it appeared
inline constexpr double networkLeftWait = 10.0; // and this long after the network row left

// A network row is taken at once; a direct one after its wait. Within 3 s of the Mac's program
// quitting, only rows seen after the quit count.
template <typename Row>
ReconnectPick<Row> reconnectRow(const std::optional<Row>& network, std::optional<double> networkSince,
                                const std::optional<Row>& direct, std::optional<double> directSince,
                                std::optional<double> networkLeftAt, std::optional<double> quitAt, double now) {
    if (quitAt && now < *quitAt + quitSettle) {
        const auto fresh = [&](std::optional<double> since) { return since && *since > *quitAt; };
        const bool setAside = (network && !fresh(networkSince)) || (direct && !fresh(directSince));
        auto inner = reconnectRow<Row>(fresh(networkSince) ? network : std::nullopt, networkSince,
                                       fresh(directSince) ? direct : std::nullopt, directSince, networkLeftAt,
                                       std::nullopt, now);
        if (inner.take || !setAside) return inner;
        const double settle = *quitAt + quitSettle;
        return {std::nullopt, inner.recheckAt ? std::min(settle, *inner.recheckAt) : settle};
    }
    if (network) return {network, std::nullopt};
    if (!direct || !directSince) return {};
    double wait = *directSince + directWait;
    if (networkLeftAt) wait = std::max(wait, *networkLeftAt + networkLeftWait);
    if (now >= wait) return {direct, std::nullopt};
    return {std::nullopt, wait};
}

// The status line of the `failed`-th re-dial of one sighting.
std::string reconnectLine(const std::string& mac, int failed, bool direct);

inline constexpr double awayAllowance = 120.0;  // a saved Mac is dialled away this long after the loss
inline constexpr double awayWait = 3.0;         // the first away dial waits this long after the loss
inline constexpr double awayDirectWait = 6.0;   // or this long when the Mac was last reached directly
inline constexpr double awayLeftWait = 10.0;    // and this long after it left the home listing

// The away re-dial of a saved Mac while no home row of it is dialled: stop trying (the allowance
// is over), dial now, or look again at `recheckAt` (the earliest of the row rule's recheck, the
// away wait or back-off, and the allowance's end). `leftAt`: when the Mac left the home listing,
// known only on the same network path as at the loss; `listedAtHome`: a row of it is listed.
struct AwayRedial {
    bool stop = false;
    bool dial = false;
    std::optional<double> recheckAt;
};
AwayRedial awayRedial(double lostAt, bool rememberedDirect, bool listedAtHome, std::optional<double> leftAt,
                      double nextRemoteAt, std::optional<double> rowRecheckAt, double now);

} // namespace tovi::DiscoveryPolicy
