/*
 * Turns listed rows, connection signals and the device's network path into calls on the mover.
 * Events update the sightings or the signals first; a check then gathers these with the client's
 * state and the mover's record, asks the path rules for a verdict, and starts a move, sets a timer
 * or does nothing. Each check first cancels its own pending timer, so an early run replaces the
 * delayed one. The core is held weakly and locked on entry. The object must be owned by a
 * shared_ptr, since its timers and the path monitor reach it through weak_from_this.
 */
#include "session/PathFollower.h"

#include <algorithm>

#include "session/LiveState.h"
#include "session/PathMover.h"
#include "session/SessionCore.h"
#include "session/StreamClient.h"
#include "tovi/core/Base64URL.h"

namespace tovi {

namespace {

// The result points into the caller's rows, so it holds only until that list changes. With two
// network rows of the same name the first one wins; null means none is listed.
const FoundMac* networkRow(const std::vector<FoundMac>& rows, const std::string& name) {
    for (const auto& row : rows)
        if (row.route == FoundMac::Route::network && row.name == name) return &row;
    return nullptr;
}

// Returns a copy of the value, so the result stays good after the map changes.
template <typename Map>
auto lookup(const Map& map, const typename Map::key_type& key) -> std::optional<typename Map::mapped_type> {
    const auto found = map.find(key);
    if (found == map.end()) return std::nullopt;
    return found->second;
}

} // namespace

PathFollower::PathFollower(std::weak_ptr<SessionCore> core, std::shared_ptr<PathFeature> discovery)
    : core_(std::move(core)), discovery_(std::move(discovery)) {}

PathFollower::~PathFollower() { stopMonitor(); }

void PathFollower::stopMonitor() {
    if (monitor_) monitor_->cancel();
    monitor_.reset();
}

// --- Delayed checks.

void PathFollower::cancel(Slot slot) {
    // The slot is a pointer to one of the three timer members, which lets one function serve all
    // of them. The id is cleared even when the core is gone and there is no scheduler left to
    // cancel on.
    auto& pending = this->*slot;
    if (!pending) return;
    if (auto core = core_.lock()) core->env.main->cancel(*pending);
    pending.reset();
}

// The time is absolute, on the main scheduler's clock, and the wait is never shorter than 0.01 s.
// At now = 100, a check due at 103.5 waits 3.5 s, and one due at 99 waits 0.01 s. The slot must be
// empty on entry, because its id is overwritten without a cancel; the checks ensure this by
// cancelling first.
void PathFollower::recheckAt(Slot slot, Check check, double at) {
    auto core = core_.lock();
    if (!core) return;
    auto& main = *core->env.main;
    std::weak_ptr<PathFollower> weak = weak_from_this();
    this->*slot = main.after(Seconds(std::max(at - main.now().count(), 0.01)), [weak, slot, check] {
        // The fired timer's id is cleared before the check runs, so the check does not cancel a
        // spent timer and may store a new one.
        auto self = weak.lock();
        if (!self) return;
        (self.get()->*slot).reset();
        (self.get()->*check)();
    });
}

void PathFollower::cancelMoveCheck() { cancel(&PathFollower::moveCheck_); }
void PathFollower::cancelHomeMoveCheck() { cancel(&PathFollower::homeMoveCheck_); }
void PathFollower::resetPath() {
    cancel(&PathFollower::pathCheck_);
    signals_ = {};
}

// --- What is listed and what the path says.

void PathFollower::listed(const std::vector<FoundMac>& rows) {
    auto core = core_.lock();
    if (!core) return;
    // The new sightings are built from the previous ones, so a row's first-seen time can outlast a
    // single listing. The checks read them, so this has to run before a check that should see the
    // new rows.
    sightings_ = PathRules::sight(sightings_, rows, core->env.main->now().count());
}

void PathFollower::startMonitor(std::unique_ptr<net::PathMonitor> monitor) {
    auto core = core_.lock();
    // A second monitor is ignored until stopMonitor has dropped the first.
    if (!core || monitor_ || !monitor) return;
    monitor_ = std::move(monitor);
    std::weak_ptr<PathFollower> weak = weak_from_this();
    monitor_->start(*core->env.main, [weak](const net::Path& path) {
        if (auto self = weak.lock()) self->pathChanged(path);
    });
}

void PathFollower::connectionBecameCurrent(const ConnectionRef& connection) {
    signals_ = {};
    signalled_ = connection;
    signalledInterface_.reset();
    if (!connection) return;
    // The interface may not be known yet; the name then stays empty and pathChanged asks for it
    // again.
    if (auto interface = connection->networkInterface()) signalledInterface_ = interface->name;
}

void PathFollower::connectionWaiting(const ConnectionRef& connection, bool waiting) {
    auto core = core_.lock();
    if (!core || !core->client || !core->client->connected() || !connection || core->link.current() != connection)
        return;
    // A repeated report changes nothing and so does not run the check again.
    if (signals_.waiting == waiting) return;
    signals_.waiting = waiting;
    followBestPath();
}

void PathFollower::viabilityChanged(const ConnectionRef& connection, bool viable) {
    auto core = core_.lock();
    if (!core || !core->client || !core->client->connected() || !connection || core->link.current() != connection)
        return;
    // The signal is stored inverted: viable = true against notViable = false is no change and
    // returns, while viable = false sets notViable and runs the check.
    if (signals_.notViable == !viable) return;
    signals_.notViable = !viable;
    followBestPath();
}

void PathFollower::pathChanged(const net::Path& path) {
    auto core = core_.lock();
    if (!core || !core->client) return;
    // Another network while a lost session waits to come back: look for it again at once.
    auto signature = PathRules::pathSignature(path);
    // Compared and stored before the connected test, so changes seen during a session also count
    // as known once it is lost.
    const bool changed = signature != pathSignature_;
    pathSignature_ = std::move(signature);
    if (!core->client->connected()) {
        if (changed && core->client->reconnectRecord()) core->client->reconnectIfListed();
        return;
    }
    auto current = core->link.current();
    if (!current) return;
    core->client->recheckCable(current, path.addresses);
    // Signals left from an earlier connection must not be mixed with this path, so they start
    // afresh when the current connection is a different one.
    if (signalled_.lock() != current) connectionBecameCurrent(current);
    if (!signalledInterface_) {
        if (auto interface = current->networkInterface()) signalledInterface_ = interface->name;
        // Without an interface name, the path says nothing about this connection, so no signal is
        // changed.
        if (!signalledInterface_) return;
    }
    const bool satisfied = std::any_of(path.interfaces.begin(), path.interfaces.end(),
                                       [&](const net::InterfaceInfo& i) { return i.name == *signalledInterface_; });
    if (PathRules::readPath(signals_, satisfied, true)) followBestPath();
}

// --- The three checks.

void PathFollower::moveToNetworkIfListed() {
    cancel(&PathFollower::moveCheck_);
    auto core = core_.lock();
    if (!core || !core->client) return;
    auto& client = *core->client;
    auto& mover = *client.mover_;
    if (!client.state_.connected || !client.state_.connectedDirectly || !client.sessionListed_ || mover.moving() ||
        !core->link.current())
        return;
    const auto* row = networkRow(client.live_->macs, client.hostName_);
    if (!row) return;
    const auto since = lookup(sightings_.sightings.since, row->name);
    if (!since) return;
    // Recorded before the due time is worked out, so the mover's record names the listing that
    // this attempt belongs to.
    mover.record().networkListing = since;
    const auto& record = mover.record();
    // The verdict has three outcomes: a later time sets the timer, now starts the move, and
    // anything else waits for the next event.
    const auto due = PathRules::networkMoveDue(since, record.refusedListing, record.lastMoveAttempt,
                                               core->env.main->now().count());
    if (const auto* at = std::get_if<PathRules::At>(&due))
        recheckAt(&PathFollower::moveCheck_, &PathFollower::moveToNetworkIfListed, at->time);
    else if (std::holds_alternative<PathRules::Now>(due))
        mover.move(*row);
}

// Needs a live core and client, which followBestPath and rescue check before they call.
DiscoveryPolicy::PathInput PathFollower::pathInputNow() const {
    auto core = core_.lock();
    const auto& client = *core->client;
    const auto& record = client.mover_->record();
    PathRules::PathFacts facts;
    facts.now = core->env.main->now().count();
    facts.connectedDirectly = client.state_.connectedDirectly;
    facts.route = client.state_.route;
    facts.sessionDead = record.sessionDead;
    facts.connectionSignals = signals_;
    facts.lastPong = client.lastPongAt_;
    facts.hostName = client.hostName_;
    facts.paths = sightings_.paths;
    facts.lastMoveUp = record.lastMoveUp;
    facts.lastMoveDown = record.lastMoveDown;
    facts.refusedCable = record.refusedCable;
    if (record.failedUps) facts.failedUps = PathRules::HomeFailures{record.failedUps->listing, record.failedUps->count};
    facts.away = client.session_ && !client.session_->route.isHome();
    return PathRules::pathInput(facts);
}

// The session's Mac as listed on Wi-Fi now, else its last Wi-Fi row.
const FoundMac* PathFollower::wifiRow() const {
    auto core = core_.lock();
    const auto& client = *core->client;
    // The live row is used only while the sightings count this Mac as on Wi-Fi; otherwise the kept
    // row stands in, and its pointer holds until the sightings change.
    if (sightings_.paths.wifi.contains(client.hostName_))
        if (const auto* row = networkRow(client.live_->macs, client.hostName_)) return row;
    const auto kept = sightings_.lastWifiRow.find(client.hostName_);
    return kept != sightings_.lastWifiRow.end() ? &kept->second : nullptr;
}

void PathFollower::followBestPath() {
    cancel(&PathFollower::pathCheck_);
    auto core = core_.lock();
    if (!core || !core->client) return;
    auto& client = *core->client;
    auto& mover = *client.mover_;
    if (!client.state_.connected || !core->link.current() || !client.sessionListed_) return;
    const auto input = pathInputNow();

    if (const auto& moving = mover.moving()) {
        // While a move runs no other is planned; the one thing that can happen here is giving up a
        // move to Wi-Fi.
        if (moving->kind == MoveKind::toWifi && PathRules::givesUpWifiMove(input)) mover.giveUpWifiMove();
        return;
    }
    const auto plan = DiscoveryPolicy::pathPlan(input);
    if (const auto* hold = std::get_if<DiscoveryPolicy::PathPlan::Hold>(&plan.value)) {
        // A hold without a time sets no timer and lasts until another event runs the check.
        if (hold->until) recheckAt(&PathFollower::pathCheck_, &PathFollower::followBestPath, *hold->until);
        return;
    }
    if (const auto* move = std::get_if<DiscoveryPolicy::PathPlan::Move>(&plan.value)) {
        if (move->method == DiscoveryPolicy::Method::wired) {
            if (const auto* row = networkRow(client.live_->macs, client.hostName_)) mover.moveToCable(*row, input.wiredSince);
        } else if (const auto* row = wifiRow()) {
            mover.moveToWifi(*row);
        }
        return;
    }
    // Hold and Move have returned above, so the plan is a redial. If no redial can start, the
    // current connection is taken out of the link, cancelled, and the session ended.
    const auto& redial = std::get<DiscoveryPolicy::PathPlan::Redial>(plan.value);
    if (reconnectNow(redial.method)) return;
    if (auto lost = core->link.takeCurrent()) lost->cancel();
    client.sessionEnded(std::nullopt, std::nullopt);
}

bool PathFollower::rescue(const ConnectionRef& lost) {
    auto core = core_.lock();
    if (!core || !core->client) return false;
    auto& client = *core->client;
    // A session that said goodbye is not carried on, since the host ended it on purpose.
    if (!client.state_.connected || !client.sessionListed_ || client.goodbye_) return false;
    auto& mover = *client.mover_;
    auto& record = mover.record();
    const bool away = client.session_ && !client.session_->route.isHome();
    if (mover.moving() && mover.moving()->kind == MoveKind::fromRemote && away) {
        // The move home carries the session; what is sent meanwhile waits for it.
        record.sessionDead = true;
        core->link.hold(lost);
        return true;
    }
    auto input = pathInputNow();
    // The record does not yet mark the session dead, so the loss is put into the input by hand to
    // get a plan for a dead connection.
    input.dead = true;
    const auto plan = DiscoveryPolicy::pathPlan(input);
    const auto* redial = std::get_if<DiscoveryPolicy::PathPlan::Redial>(&plan.value);
    if (!redial) return false;
    record.sessionDead = true;
    if (mover.moving()) {
        // A move to Wi-Fi already under way is left to carry the session; a move of another kind
        // is dropped to make room for the redial.
        if (mover.moving()->kind == MoveKind::toWifi) return true;
        mover.dropMove();
    }
    if (reconnectNow(redial->method)) return true;
    // Taken back when no redial started, because a session marked dead is barred from moving home.
    record.sessionDead = false;
    return false;
}

// Returns true only when the mover accepted a move. The caller must have checked the core and the
// client.
bool PathFollower::reconnectNow(DiscoveryPolicy::Method method) {
    auto core = core_.lock();
    auto& client = *core->client;
    auto& mover = *client.mover_;
    if (method == DiscoveryPolicy::Method::wifi) {
        const auto* row = wifiRow();
        return row && mover.moveToWifi(*row);
    }
    if (method != DiscoveryPolicy::Method::wired) return false;
    const auto* row = networkRow(client.live_->macs, client.hostName_);
    if (!row) return false;
    const auto cable = HomeDialing::wiredDial(*row);
    const auto current = core->link.current();
    if (!cable || !row->endpoint || !current) return false;
    // Written once every precondition holds but before the move starts, so an attempt the mover
    // turns down still counts as the latest move up in the next plan.
    mover.record().lastMoveUp = core->env.main->now().count();
    core->link.hold(current);
    return mover.startMove(cable->endpoint, MoveKind::toCable, *row->endpoint);
}

void PathFollower::moveHomeIfListed() {
    cancel(&PathFollower::homeMoveCheck_);
    auto core = core_.lock();
    if (!core || !core->client) return;
    auto& client = *core->client;
    auto& mover = *client.mover_;
    auto& record = mover.record();
    const auto& rows = client.live_->macs;
    // Brought up to date before the conditions below, so the record follows the listed rows even
    // when no move home is possible.
    record.homeMoveRows = record.homeMoveRows.keeping(PathRules::networkRowIDs(rows));

    const auto& session = client.session_;
    if (!client.state_.connected || !session || session->route.isHome() || session->why == DialReason::connectRemotely ||
        !client.sessionListed_ || mover.moving() || record.sessionDead || !core->link.current() ||
        !record.homeInfo.latest || !session->macID)
        return;
    const auto* saved = HomeDialing::savedMac(client.savedMacs_, session->macID);
    if (!saved) return;
    std::vector<DiscoveryPolicy::DoorRow> candidates;
    // Matched by Mac ID and not by name, unlike the other two checks, so a row without the
    // session's ID is no candidate.
    for (const auto& row : rows)
        if (row.route == FoundMac::Route::network && row.macID == session->macID) candidates.push_back({row.id(), row.door});
    auto pin = Base64URL::decode(saved->fingerprint);
    // Only a fingerprint of exactly 32 bytes serves as a pin. One that decodes to 31 bytes is
    // treated like one that does not decode: the choice is made with no pin.
    if (pin && pin->size() != 32) pin.reset();
    const auto choice = DiscoveryPolicy::moveHomeRow(candidates, record.homeMoveRows, saved->revoked.value_or(false),
                                                     saved->newKey.value_or(false), pin);
    if (!choice) return;
    // The choice carries only an ID, so the full row is looked up again for the mover.
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const FoundMac& r) { return r.id() == choice->id; });
    if (row == rows.end()) return;
    // A missing listing time does not stop the check here; the rules and the mover receive it as
    // absent.
    const auto listing = lookup(sightings_.savedSightings.since, *session->macID);
    std::optional<PathRules::HomeFailures> failed;
    if (record.failedHomeMoves) failed = PathRules::HomeFailures{record.failedHomeMoves->listing, record.failedHomeMoves->count};
    const auto due = PathRules::homeMoveDue(listing, failed, record.lastHomeMove, core->env.main->now().count());
    if (const auto* at = std::get_if<PathRules::At>(&due))
        recheckAt(&PathFollower::homeMoveCheck_, &PathFollower::moveHomeIfListed, at->time);
    else if (std::holds_alternative<PathRules::Now>(due))
        mover.moveHome(*row, listing, choice->trust);
}

} // namespace tovi
