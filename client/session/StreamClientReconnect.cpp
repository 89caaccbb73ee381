// The session object's re-dial after a loss: the Mac's rows as discovery lists them, the re-dial
// of a listed row of the lost Mac, and the away re-dial of a saved Mac no home row carries, with
// its back-off after automatic dials that failed. Main thread.

#include <algorithm>
#include <unordered_set>

#include "connect/AwayDial.h"
#include "connect/HomeDialing.h"
#include "connect/ReconnectRules.h"
#include "session/LiveState.h"
#include "session/PathFollower.h"
#include "session/PathMover.h"
#include "session/SessionCore.h"
#include "session/StreamClient.h"
#include "session/StreamClientPublish.h"

namespace tovi {

// Compares the new rows with the old ones to stamp arrivals and departures, then swaps them in and
// lets the re-dial and the follower act on the result. The old rows must stay in live_->macs until
// all comparisons are done.
void StreamClient::setMacs(std::vector<FoundMac> macs) {
    const double now = core_->env.main->now().count();
    // Looked up by id and macID: thousands of saved Macs make thousands of rows.
    std::unordered_set<std::string> ids, listedMacs;
    for (const auto& mac : macs) {
        ids.insert(mac.id());
        if (mac.macID) listedMacs.insert(*mac.macID);
    }
    for (const auto& old : live_->macs) {
        if (ids.contains(old.id())) continue;
        // Dropping the arrival time makes a return count as a new sighting, which also gives the
        // row a fresh set of dials in reconnectIfListed.
        live_->listedSince.erase(old.id());
        live_->leftAt[old.id()] = now;
    }
    // try_emplace keeps the first time of a row that stays. A row listed at 10 and again at 12
    // keeps 10; if it goes at 15 and returns at 20, it gets 20.
    for (const auto& mac : macs) live_->listedSince.try_emplace(mac.id(), now);
    // A saved Mac leaves the listing when its last row goes; only a Mac still saved leaves: a
    // forgotten one is no longer waited for.
    std::unordered_set<std::string> saved;
    for (const auto& mac : savedMacs_) saved.insert(mac.macID);
    for (const auto& old : live_->macs)
        if (old.macID && !listedMacs.contains(*old.macID) && saved.contains(*old.macID))
            live_->savedLeftAt[*old.macID] = now;
    // One row on either route is enough to end the Mac's absence.
    for (const auto& mac : macs)
        if (mac.macID) live_->savedLeftAt.erase(*mac.macID);
    follower_->listed(macs);
    live_->macs = std::move(macs);
    if (reconnect_) reconnectIfListed();
    // The last discovery steps follow every change of the rows.
    follower_->moveToNetworkIfListed();
    follower_->followBestPath();
    follower_->moveHomeIfListed();
}

// Ends both the wait for the Mac and the record of its leaving, so no automatic dial follows for a
// Mac the person has dropped.
void StreamClient::forgetMac(const std::string& macID) {
    if (reconnect_ && reconnect_->macID == macID) reconnect_.reset();
    live_->savedLeftAt.erase(macID);
}

void StreamClient::keptForReconnect() {
    if (!reconnect_ || !session_) return;
    // The key an open door showed is carried over from the session, so session_ must still exist
    // here. reconnectIfListed later pins the re-dial to it.
    if (session_->home)
        if (const auto* open = std::get_if<DiscoveryPolicy::HomeTrust::Open>(&session_->home->value))
            reconnect_->seenKey = open->seen;
    live_->chain->start();
}

// Recognises the row id "remote:" followed by the session's own macID, which marks a home-style
// dial made in place of an away dial.
bool StreamClient::standsForAwayDial(const Session& session) {
    return session.macID && session.row && session.row->id == "remote:" + *session.macID;
}

void StreamClient::automaticDialEnded(const std::optional<Session>& ended) {
    // A saved Mac's place dialled in the away dial's stead backs off as the away dial does.
    if (ended && ended->why == DialReason::automatic && standsForAwayDial(*ended) && reconnect_ &&
        reconnect_->macID == ended->macID) {
        auto& r = *reconnect_;
        r.remoteFailures += 1;
        const auto& retry = DiscoveryPolicy::remoteRetry;
        // The wait grows with each failure and then stays at the last entry: in a table of three,
        // failures 1, 2, 3 and 4 use indexes 0, 1, 2 and 2.
        const auto index = static_cast<std::size_t>(std::min<int>(r.remoteFailures, int(retry.size())) - 1);
        r.nextRemoteAt = core_->env.main->now().count() + retry[index];
    }
    reconnectIfListed();
}

namespace {

// When the lost Mac's id is known, a row with an id must match it, even if the names are equal.
// The name decides only for a row with neither id nor tag, or when the lost Mac has no known id.
bool isThisMac(const FoundMac& row, const Reconnect& r) {
    if (r.macID) {
        if (row.macID == r.macID) return true;
        return !row.macID && !row.carriesTag && r.bonjourName && row.name == *r.bonjourName;
    }
    return r.bonjourName && row.name == *r.bonjourName;
}

} // namespace

// Returns true only when it started a dial. A home row comes first, and the away dial is
// considered only if no row was dialable. Where the time is not ripe it sets one timer and runs
// again from the start.
bool StreamClient::reconnectIfListed() {
    auto& main = *core_->env.main;
    // Each run replaces the pending timer, so at most one check is outstanding.
    if (live_->reconnectCheck) main.cancel(*std::exchange(live_->reconnectCheck, std::nullopt));
    if (state_.connected || !reconnect_ || mover_->moving() || mover_->record().sessionDead) return false;
    // A working copy: the dial counts reach reconnect_ only where it is assigned back, and the
    // name stays usable for status lines after reconnect_ is reset.
    auto r = *reconnect_;
    const double now = main.now().count();
    // Only automatic dials and away dials may be displaced. Any other connection on the link, such
    // as one from a person's tap, ends the run on the next line.
    const bool inFlight = away_->dialling() || (session_ && session_->why == DialReason::automatic);
    if (core_->link.current() && !inFlight) return false;

    std::weak_ptr<SessionCore> weak = core_;
    auto recheck = [&](double at) {
        // A moment already past is raised to 0.01 seconds, so the check still runs from the event
        // loop and not recursively. The weak pointer lets the core go away while the timer waits,
        // and the spent handle is cleared before the next run could cancel it.
        live_->reconnectCheck = main.after(Seconds(std::max(0.01, at - now)), [weak] {
            auto core = weak.lock();
            if (!core || !core->client) return;
            core->client->live_->reconnectCheck.reset();
            core->client->reconnectIfListed();
        });
    };

    // The first matching row of each route is kept; rows that refused the pin are passed over.
    std::optional<FoundMac> network, direct;
    for (const auto& row : live_->macs) {
        if (!isThisMac(row, r) || pinRefusedRows_.contains(row.id())) continue;
        if (row.route == FoundMac::Route::network && !network) network = row;
        if (row.route == FoundMac::Route::direct && !direct) direct = row;
    }
    auto since = [&](const std::optional<FoundMac>& row) -> std::optional<double> {
        if (!row) return std::nullopt;
        auto it = live_->listedSince.find(row->id());
        return it == live_->listedSince.end() ? std::nullopt : std::optional<double>(it->second);
    };
    std::optional<double> networkLeftAt;
    if (r.bonjourName)
        if (auto it = live_->leftAt.find("network:" + *r.bonjourName); it != live_->leftAt.end())
            networkLeftAt = it->second;
    const auto pick = DiscoveryPolicy::reconnectRow(network, since(network), direct, since(direct), networkLeftAt,
                                                    r.afterQuit ? std::optional<double>(r.lostAt) : std::nullopt, now);

    if (pick.take && pick.take->endpoint) {
        const auto& row = *pick.take;
        const auto id = row.macID ? row.macID : r.macID;
        const auto verdict = homeDecision(row, id, false);
        using D = DiscoveryPolicy::HomeDial;
        const auto* saved = HomeDialing::savedMac(savedMacs_, id);
        // The Mac will not take this computer without a new pairing, so waiting ends altogether:
        // reconnect_ is cleared and any automatic dial still open is dropped.
        if (verdict == D::skip) {
            reconnect_.reset();
            if (inFlight && core_->link.current()) {
                if (auto connection = core_->link.takeCurrent()) connection->cancel();
                tearDown(state_.status, false);
            }
            away_->cancel();
            if (!saved) publishStatus(r.name + " now asks devices to pair. Tap it to pair this computer.");
            else if (saved->newKey.value_or(false))
                publishStatus(r.name + " has a new key since this computer paired. Tap it to pair again.");
            else publishStatus(r.name + " removed this computer. Tap it to pair again.");
            return false;
        }
        if (verdict == D::tooOld)
            publishStatus(row.name + " runs an older Velnor Tovi. Update Velnor Tovi on the Mac to connect.");
        // Being too old leaves the row undialable but keeps reconnect_, so the away path below may
        // still run. A pinned row also needs a saved fingerprint that can be read.
        const bool dialable = verdict == D::open || (verdict == D::pinned && saved && saved->fingerprintData());
        if (dialable) {
            const bool isDirect = row.route == FoundMac::Route::direct;
            const auto listing = since(pick.take);
            // A different arrival time means the row left and came back, so its dial count starts
            // over.
            if (listing != r.rowListing) {
                r.rowListing = listing;
                r.rowDials = 0;
                r.lastRowDialAt.reset();
            }
            // A refused dial was this sighting's first.
            if (r.refusal && r.rowDials == 0) {
                r.rowDials = 1;
                r.lastRowDialAt = r.lostAt;
            }
            const auto line = r.refusal && r.rowDials < 12 ? *r.refusal : DiscoveryPolicy::reconnectLine(r.name, r.rowDials, isDirect);
            std::optional<double> dueAt;
            // The wait depends on the dials already made to this sighting: after one dial index 0,
            // after four or more index 3.
            if (r.rowDials > 0 && r.lastRowDialAt)
                dueAt = *r.lastRowDialAt +
                        DiscoveryPolicy::reconnectRetry[static_cast<std::size_t>(std::min(r.rowDials, 4) - 1)];
            // A sighting gets at most 12 dials, and only in the foreground.
            const bool tries = appInForeground_ && r.rowDials < 12;
            if (tries && (!dueAt || now >= *dueAt)) {
                if (inFlight && core_->link.current()) {
                    if (auto connection = core_->link.takeCurrent()) connection->cancel();
                    tearDown(state_.status, false);
                }
                away_->cancel();
                ++r.rowDials;
                r.lastRowDialAt = now;
                // Stored before planning and connecting, so an attempt that fails right away still
                // counts and cannot repeat without its wait.
                reconnect_ = r;
                auto plan = HomeDialing::plan(row, id, false, savedMacs_);
                auto* go = std::get_if<HomeDialing::Connect>(&plan);
                if (!go) return false;
                // An open door is pinned to the key the lost session saw: only a person's tap goes unpinned.
                if (auto* open = std::get_if<DiscoveryPolicy::HomeTrust::Open>(&go->trust.value); open && r.seenKey)
                    open->seen = r.seenKey;
                if (!connect(go->endpoint, go->name, go->peerToPeer, go->macID, go->fallback, go->trust, go->row,
                             go->bonjourName))
                    return false;
                // Set after connect has made the session; inFlight and automaticDialEnded rely on
                // this mark.
                if (session_) session_->why = DialReason::automatic;
                publishStatus(line);
                return true;
            }
            // A dialable home row that is not yet due also holds back the away dial. Without a
            // timer, when the dials are used up or the app is in the background, the next run has
            // to come from another event, such as a new listing.
            reconnect_ = r;
            if (state_.status != line) publishStatus(line);
            if (tries && dueAt) recheck(*dueAt);
            return false;
        }
    }

    // Away: a saved Mac no home row is dialled for, for a while after the loss.
    const bool awayAllowed = r.macID && r.remoteAllowed && HomeDialing::savedMac(savedMacs_, r.macID) && !inFlight;
    if (awayAllowed) {
        // On the path of the loss, a Mac that just left the listing may be coming back at home.
        std::optional<double> leftAt;
        if (auto it = live_->savedLeftAt.find(*r.macID);
            it != live_->savedLeftAt.end() && follower_->pathSignature() == r.pathAtLoss)
            leftAt = it->second;
        // The policy answers dial, stop or wait, from the time of the loss, the next permitted
        // away dial and the sightings at home.
        const auto away = DiscoveryPolicy::awayRedial(r.lostAt, r.rememberedDirect, network || direct, leftAt, r.nextRemoteAt,
                                                      pick.recheckAt, now);
        if (away.dial) {
            if (savedDial_) savedDial_(*r.macID, DialReason::automatic);
            else dialSaved(*r.macID, DialReason::automatic);
            return true;
        }
        if (!away.stop) {
            if (away.recheckAt) recheck(*away.recheckAt);
            return false;
        }
        // Only the away dials end. reconnect_ itself stays, so the Mac is still dialled when a
        // home row of it appears.
        reconnect_->remoteAllowed = false;
        publishStatus("Stopped trying to reach " + r.name + ". Tap it to try again.");
    }
    if (pick.recheckAt) recheck(*pick.recheckAt);
    return false;
}

} // namespace tovi
