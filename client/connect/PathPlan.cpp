// Which path a home session should take, moving an away session home, and the home wording.
#include "DiscoveryPolicy.h"

#include <algorithm>
#include <cmath>

namespace tovi::DiscoveryPolicy {
namespace {

PathPlan hold(HoldReason reason, std::optional<double> until = std::nullopt) {
    return {PathPlan::Hold{reason, until}};
}

// Steps toward Wi-Fi for a session that is on the cable. A dead session is re-dialled at once,
// ahead of the settling test, because there is nothing left to disturb by waiting.
PathPlan wifiStep(const PathInput& in) {
    if (!in.wifi) return hold(HoldReason::noWifi);
    if (in.dead) return {PathPlan::Redial{Method::wifi, *in.wifi}};
    // A live session stays put for 5 s after the last down move. With lastDown at 100 and now at
    // 103 it holds until 105, and at exactly 105 it moves.
    if (in.lastDown && in.now < *in.lastDown + 5) return hold(HoldReason::wifiSettling, *in.lastDown + 5);
    return {PathPlan::Move{Method::wifi, *in.wifi}};
}

// Requires both wired and wiredSince, which pathPlan checks before calling; each is dereferenced
// here without a test.
PathPlan cableStep(const PathInput& in) {
    const double since = *in.wiredSince;
    // A refusal is remembered by the time the cable appeared, so it blocks that one appearance. A
    // cable seen again with a new wiredSince is tried afresh.
    if (in.refusedCable && *in.refusedCable == since) return hold(HoldReason::cableRefused);
    const double settle = std::max(since, in.lastDown.value_or(since)) + 2;
    // Without an earlier up move, minus infinity lets the settling time win the max below.
    const double retry = in.lastUp ? *in.lastUp + upWait(in.upFailures) : -INFINITY;
    // The later of two waits decides. With since 100, no lastDown, lastUp 99 and one failure,
    // settle is 102 and retry is 99 + 10 = 109, so the answer is cableBackoff until 109.
    const double target = std::max(settle, retry);
    if (in.now >= target) return {PathPlan::Move{Method::wired, *in.wired}};
    if (target == settle) return hold(HoldReason::cableSettling, target);
    return hold(in.upFailures <= 0 ? HoldReason::cableRetryWait : HoldReason::cableBackoff, target);
}

} // namespace

// Doubles per failure from 5 s: 5, 10, 20, 40, then 80 cut to 60. The clamp treats negative counts
// as 0 and keeps the power small for large ones.
double upWait(int failures) {
    const int n = std::clamp(failures, 0, 4);
    return std::min(60.0, 5.0 * std::pow(2.0, n));
}

// The tests run from what rules out any move to what merely delays one, and later lines rely on
// the earlier returns: past the dead block the session is alive, and past the Wi-Fi block it is on
// the cable.
PathPlan pathPlan(const PathInput& in) {
    if (in.remote) return hold(HoldReason::awaySession);
    if (in.route == Method::direct) return hold(HoldReason::directLink);
    if (!in.route) return hold(HoldReason::noRoute);
    if (in.dead && in.route == Method::wifi) return hold(HoldReason::wifiNoCable);
    if (in.dead) { // on the cable
        // The same cable is dialled again only while it is still listed and no path was reported;
        // otherwise wifiStep sees dead and re-dials over Wi-Fi.
        if (!in.pathReported && in.wired) return {PathPlan::Redial{Method::wired, *in.wired}};
        return wifiStep(in);
    }
    if (in.route == Method::wifi) {
        if (in.wired && in.wiredSince) return cableStep(in);
        return hold(in.pathReported ? HoldReason::wifiNoCable : HoldReason::wifiStays);
    }
    if (in.pathReported) return wifiStep(in);
    if (in.wired) return hold(HoldReason::cableStays);
    if (in.pathHinted) return wifiStep(in);
    // With neither a report nor a hint, silence is the remaining evidence. A pong at 50.0 seen
    // from 50.4 holds until 51.0; after a full second without one, Wi-Fi is considered.
    if (in.now - in.lastPong < 1) return hold(HoldReason::cablePongRecent, in.lastPong + 1);
    return wifiStep(in);
}

// Picks the usable row with the fewest tries, the earliest one on a tie: tries of 2, 0 and 0 give
// the second row. Nothing is returned without a saved pin, since the move is made on the trust of
// that pin.
std::optional<HomeMove> moveHomeRow(const std::vector<DoorRow>& rows, const HomeRows& known, bool revoked, bool newKey,
                                    const std::optional<Bytes>& savedPin) {
    if (revoked || newKey || !savedPin) return std::nullopt;
    const DoorRow* best = nullptr;
    int bestTries = 0;
    for (const auto& row : rows) {
        if (known.refused.contains(row.id) || row.door == HomeDoor::plain) continue;
        const auto found = known.tries.find(row.id);
        const int tries = found != known.tries.end() ? found->second : 0;
        if (!best || tries < bestTries) {
            best = &row;
            bestTries = tries;
        }
    }
    if (!best) return std::nullopt;
    return HomeMove{best->id, HomeTrust::saved(*savedPin)};
}

// Rows with no Mac ID never match, as an empty optional differs from any string. Adding each
// returned id to tried walks the matching rows in list order.
std::optional<std::string> nextPinnedRow(const std::string& macID, const std::vector<std::string>& tried,
                                         const std::vector<std::pair<std::string, std::optional<std::string>>>& rows) {
    for (const auto& [id, rowMac] : rows)
        if (rowMac == macID && std::find(tried.begin(), tried.end(), id) == tried.end()) return id;
    return std::nullopt;
}

// Nothing means this key was already asked about; an empty list means the key is new but no row
// qualifies.
std::optional<std::vector<std::string>> linkRows(const Bytes& linkKey, const std::optional<Bytes>& askedKey,
                                                 const std::optional<std::string>& askedRow,
                                                 const std::vector<DoorRow>& rows) {
    if (askedKey && *askedKey == linkKey) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& row : rows) {
        if (row.door == HomeDoor::plain) continue;
        // The asked row is left out only when a key was asked along with it.
        if (askedKey && askedRow && row.id == *askedRow) continue;
        out.push_back(row.id);
    }
    return out;
}

bool macInfoNamesSession(const Bytes& signer, const std::optional<Bytes>& connectionKey) {
    return connectionKey && *connectionKey == signer;
}

namespace HomeCopy {
std::string pairing(const std::string& mac, bool cable) {
    return cable ? "Pairing with " + mac + " over the cable…" : "Pairing with " + mac + "…";
}
std::string pairThisDeviceAtHome(const std::string& mac, const std::string& device) {
    return mac + " lets devices connect without pairing. Pair this " + device +
           " once to keep connecting if that changes, and to reach " + mac +
           " away from home while Remote Access is on. " + mac + " shows a code; scan it with this " + device + ".";
}
} // namespace HomeCopy

std::string overlayLine(const std::optional<AskAnswer>& answer, const std::string& mac, const std::string& device) {
    if (!answer) return mac + " didn’t answer. Try again.";
    switch (answer->kind) {
    case AskAnswer::Kind::shown: return mac + " is showing a code now.";
    case AskAnswer::Kind::locked: return "Unlock " + mac + ", then choose Pair This " + device + "… again.";
    // Any other kind of answer lands here, so a new kind gets the manual instructions unless it
    // has its own case.
    default:
        return mac + " didn’t show a code by itself. On the Mac, choose Pair iPhone or iPad… in the Velnor Tovi menu.";
    }
}

} // namespace tovi::DiscoveryPolicy
