// The session object's away sessions: the away dial over the object's state, adopting its winning
// connection as the session and completing it at its first window list. All on the main thread.

#include "connect/AwayDial.h"
#include "connect/MacRows.h"
#include "connect/SavedMacs.h"
#include "session/LiveLink.h"
#include "session/LinkMeter.h"
#include "session/PathFollower.h"
#include "session/PathMover.h"
#include "session/SessionCore.h"
#include "session/SessionReading.h"
#include "session/StreamClient.h"
#include "session/StreamClientPairing.h"
#include "session/StreamClientPublish.h"
#include "tovi/core/Log.h"

namespace tovi {

namespace {

// Only three kinds of end have a counterpart. Any other kind gives nullopt, and connectionLost
// then receives no particular reason.
std::optional<SessionEnd> sessionEnd(const RemoteDialPolicy::End& end) {
    using Kind = RemoteDialPolicy::End::Kind;
    switch (end.kind) {
    case Kind::noWindowList: return SessionEnd::noWindowList;
    case Kind::timeout: return SessionEnd::timeout;
    case Kind::notOrrel: return SessionEnd::notOrrel;
    default: return std::nullopt;
    }
}

} // namespace

// Each hook that needs the session captures a bare this, so the dial must not outlive the object;
// away_ owns it. The hooks are moved into the dial on the last line, so they must all be filled
// before that.
void StreamClient::setUpAway() {
    AwayDial::Hooks hooks;
    hooks.savedMacs = [this] { return savedMacs_; };
    // The list in memory is replaced before the writer runs, so savedMacs and displayName answer
    // from the new list at once. Without a writer the change lasts only as long as this object.
    hooks.storeSavedMacs = [this](std::vector<SavedMac> list) {
        savedMacs_ = std::move(list);
        if (savedMacsWriter_) savedMacsWriter_(savedMacs_);
    };
    hooks.displayName = [this](const std::string& macID) {
        const auto names = SavedMacs::displayNames(savedMacs_);
        const auto found = names.find(macID);
        return found == names.end() ? std::string("Mac") : found->second;
    };
    // The key is never made here: a device without one has nothing a saved Mac would accept.
    hooks.dialFactory = [this]() -> DialFactory {
        // The identity is looked up at each call, not at set-up, so one created later is found. An
        // empty factory tells the dial that there is no key.
        const auto& identity = core_->env.identity;
        auto existing = identity ? identity->existing() : std::nullopt;
        if (!existing) return {};
        return netDialFactory(std::make_shared<const RemoteIdentity>(std::move(*existing)), net::NetworkThread::shared(),
                              core_->env.network);
    };
    hooks.localIPv4Networks = [] { return MacRows::localIPv4Networks(net::addressSnapshot()); };
    hooks.setStatus = [this](const std::string& line) { publishStatus(line); };
    hooks.setHostName = [this](const std::string& name) { hostName_ = name; };
    // A connected session is left alone. Otherwise the link gives up its current connection before
    // that connection is cancelled.
    hooks.dropUnconnectedConnection = [this] {
        if (state_.connected) return;
        if (auto connection = core_->link.takeCurrent()) connection->cancel();
    };
    // The name passed on is whatever hostName_ holds at this moment, so setHostName has to run
    // before adopt for the session to carry the right Mac's name.
    hooks.adopt = [this](ConnectionRef connection, AwaySession away) {
        Session session;
        session.route = SessionRoute{away.route};
        session.macID = away.macID;
        session.candidate = away.candidate;
        session.why = away.why;
        adopt(std::move(connection), std::move(session), hostName_);
    };
    // Compares the connection object itself, so an attempt that another one has since replaced
    // gets false even while nothing is connected.
    hooks.stillUnconnected = [this](const ConnectionRef& connection) {
        return core_->link.current() == connection && !state_.connected;
    };
    hooks.connectionLost = [this](ConnectionRef connection, RemoteDialPolicy::End end) {
        connectionLost(connection, std::nullopt, sessionEnd(end));
    };
    // The edit works on a copy whose four fields are written back afterwards. With no reconnect
    // pending, or one for another Mac, the edit is not run and false is returned: a call for Mac B
    // while reconnect_ holds Mac A changes nothing.
    hooks.editReconnect = [this](const std::string& macID, const std::function<void(AwayReconnect&)>& edit) {
        if (!reconnect_ || reconnect_->macID != macID) return false;
        AwayReconnect away{macID, reconnect_->remoteAllowed, reconnect_->remoteFailures, reconnect_->nextRemoteAt};
        edit(away);
        reconnect_->macID = away.macID;
        reconnect_->remoteAllowed = away.remoteAllowed;
        reconnect_->remoteFailures = away.remoteFailures;
        reconnect_->nextRemoteAt = away.nextRemoteAt;
        return true;
    };
    hooks.reconnectIfListed = [this] { reconnectIfListed(); };
    hooks.recomputeAndUpdate = [this] { core_->env.features.path->updateDiscovery(); };
    hooks.refresh = [this] {
        auto& path = *core_->env.features.path;
        path.updateDiscovery();
        reconnectIfListed();
        path.moveToNetworkIfListed();
        path.followBestPath();
        path.moveHomeIfListed();
    };
    hooks.pairingIdle = [this] {
        if (pairing_) pairing_->flows().pairingIdle();
    };
    away_ = std::make_unique<AwayDial>(*core_->env.main, *core_->env.network, std::move(hooks));
}

void StreamClient::dialSaved(const std::string& macID, DialReason why) { away_->dialSaved(macID, why); }

// Replaces the session in a fixed order: the old connection is cancelled and its leftovers
// cleared, the new session is stored, the state handler installed, the hello sent, and only then
// does the connection become current and reading start. A null connection returns first, so the
// running session survives it.
void StreamClient::adopt(ConnectionRef connection, Session session, const std::string& name) {
    if (!connection) return;
    if (auto old = core_->link.takeCurrent()) old->cancel();
    mover_->abandonMove();
    mover_->resetPath();
    sessionListed_ = false;
    sessionHost_.reset();
    mover_->record().refusedListing.reset();
    mover_->resetHomeMove();
    resetPointerFeed();
    // A deadline left from the previous session would otherwise run out against the new one. The
    // exchange empties the handle as it is cancelled, so it cannot be cancelled twice.
    if (firstListDeadline_) core_->env.main->cancel(*std::exchange(firstListDeadline_, std::nullopt));

    // Read before the next line moves session away; the network job below needs the value too.
    const bool filesOnly = session.why == DialReason::files;
    session_ = std::move(session);
    core_->sender.gates().filesOnly = filesOnly;
    goodbye_.reset();
    hostName_ = name;
    publish(state_.route, std::optional<DiscoveryPolicy::Method>{}, "route");

    std::weak_ptr<SessionCore> weak = core_;
    // The connection stores this handler, so a strong reference to itself in there would keep it
    // alive for good.
    std::weak_ptr<SessionConnection> weakConnection = connection;
    connection->setStateHandler([weak, weakConnection](net::ConnectionState state, const std::optional<NetworkError>& error) {
        auto adopted = weakConnection.lock();
        if (!adopted) return;
        if (state == net::ConnectionState::failed) {
            if (error) Log::info(Log::Tag::session, "connection failed: " + error->description());
            // The loss is handed to the main thread before cancel, so the report carrying the
            // error goes ahead of the one from the cancelled state, which has none.
            SessionCore::onMain(weak, [adopted, error](StreamClient& c) { c.connectionLost(adopted, error, std::nullopt); });
            adopted->cancel();
        } else if (state == net::ConnectionState::cancelled) {
            SessionCore::onMain(weak, [adopted](StreamClient& c) { c.connectionLost(adopted, std::nullopt, std::nullopt); });
        }
    });
    core_->sender.sendHello(*connection);
    core_->link.setCurrent(connection);
    follower_->connectionBecameCurrent(connection);
    // The job holds the connection strongly, so it lives at least until reading has been started.
    // A files-only session never starts the meter here.
    core_->env.network->post([weak, connection, filesOnly] {
        auto core = weak.lock();
        if (!core) return;
        if (!filesOnly) core->live->meter->start(connection, true);
        SessionReading::start(core, connection, filesOnly);
    });
}

// Completes an away session once: no session, a home route or an already connected state returns
// at once. The deadline is cancelled first so it cannot end a session that has made it, and
// liveness is reset so that silence is counted from now, not from an earlier pong.
void StreamClient::remoteSessionReady() {
    if (!session_ || session_->route.isHome() || state_.connected) return;
    if (firstListDeadline_) core_->env.main->cancel(*std::exchange(firstListDeadline_, std::nullopt));
    resetLiveness();
    noteSessionConnected();
    markConnected(hostName_);
}

} // namespace tovi
