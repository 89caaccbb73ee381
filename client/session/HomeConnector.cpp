/*
 * One dial becomes one `Attempt`, shared by the connection's state handler, the timers and the pin
 * check. `connect` replaces the link's current connection, resets the client's session and starts
 * the new connection; `onNetwork` then turns its states into steps posted to the main thread,
 * where the client is changed. Those steps and the timers use `pending` to see whether the attempt
 * still matters. A dial with a fallback is repeated once through `fallbackTurn`, which calls
 * `connect` again with a new attempt.
 */
#include "session/HomeConnector.h"

#include <atomic>

#include "connect/SessionTLS.h"
#include "connect/AwayDial.h"
#include "session/PathMover.h"
#include "session/PathFollower.h"
#include "session/SessionCore.h"
#include "session/SessionReading.h"
#include "session/StreamClient.h"
#include "session/StreamClientPublish.h"
#include "tovi/core/Log.h"
#include "tovi/identity/TLSStatus.h"

namespace tovi {

// Shared between the network queue and the main thread, hence the atomic flags. `dial` is filled
// before the attempt is handed out and only read afterwards.
struct HomeConnector::Attempt {
    Dial dial;
    std::weak_ptr<SessionConnection> connection;
    std::atomic<bool> ready{false};       // set on the network queue at the first ready state
    std::atomic<bool> refusalArmed{true}; // a connection is refused at most once
};

namespace {

void line(const char* prefix, const NetworkError& error) {
    Log::info(Log::Tag::session, std::string(prefix) + error.description());
}

} // namespace

// Kinds other than Wi-Fi and wired Ethernet give no route, as does a missing interface.
std::optional<DiscoveryPolicy::Method> HomeConnector::routeOf(const std::optional<net::NetworkInterface>& interface) {
    if (!interface) return std::nullopt;
    switch (interface->kind) {
    case net::InterfaceKind::wifi: return DiscoveryPolicy::Method::wifi;
    case net::InterfaceKind::wiredEthernet: return DiscoveryPolicy::Method::wired;
    default: return std::nullopt;
    }
}

// Being ready is not enough to end this: a connection whose TLS is up stays pending until the
// session counts as connected. Callers that must spare a ready connection test `attempt->ready` as
// well.
bool HomeConnector::pending(const std::shared_ptr<Attempt>& attempt) const {
    auto core = core_.lock();
    auto connection = attempt->connection.lock();
    return core && connection && core->link.current() == connection && !client_.state_.connected;
}

// The parameters are made before anything is torn down, so both early returns, for a missing core
// or for a problem text, leave the running connection and session untouched.
bool HomeConnector::connect(const Dial& dial) {
    auto core = core_.lock();
    if (!core) return false;
    auto attempt = std::make_shared<Attempt>();
    attempt->dial = dial;
    std::weak_ptr<Attempt> weakAttempt = attempt;
    auto weakCore = core_;
    // The pin check runs on the connection layer's thread: the refusal only posts onwards.
    auto onPinRefused = [weakCore, weakAttempt] {
        auto refused = weakAttempt.lock();
        // The exchange lets only the first refusal through, even if the check runs again.
        if (!refused || !refused->refusalArmed.exchange(false)) return;
        SessionCore::onMain(weakCore, [refused](StreamClient& client) { client.connector_->pinRefused(refused); });
    };
    auto parameters = SessionTLS::sessionParameters(*core->env.identity, dial.trust, dial.peerToPeer, onPinRefused,
                                                    dial.filesOnly() ? RemoteTLS::filesALPN : RemoteTLS::sessionALPN);
    if (auto* problem = std::get_if<std::string>(&parameters)) {
        client_.publishStatus(*problem);
        return false;
    }

    // Taken out of the link before the cancel, so steps still queued for the old connection find
    // that it is no longer current.
    if (auto old = core->link.takeCurrent()) old->cancel();
    // A home dial outranks a running away dial: its winner, however late, must not replace this session.
    client_.away_->cancel();
    client_.mover_->abandonMove();
    client_.mover_->resetPath();
    client_.mover_->resetHomeMove();
    client_.sessionListed_ = false;
    client_.sessionHost_.reset();
    client_.hostName_ = dial.name;
    Session session;
    // Provisional: `ready` sets the route again from the interface the connection really uses.
    session.route = dial.peerToPeer ? SessionRoute{SessionRoute::Direct{}} : SessionRoute{SessionRoute::Network{}};
    session.macID = dial.macID;
    session.bonjourName = dial.bonjourName;
    session.home = dial.trust;
    session.row = dial.row;
    session.endpoint = dial.endpoint;
    session.why = dial.why;
    client_.session_ = std::move(session);
    core->sender.gates().filesOnly = dial.filesOnly();
    client_.goodbye_.reset();
    client_.publishStatus("Connecting to " + dial.name + (dial.peerToPeer ? " directly\u2026" : "\u2026"));

    auto connection = core->env.connections->make(dial.endpoint, std::move(std::get<ConnectionParameters>(parameters)));
    attempt->connection = connection;
    // The greeting, the state handler and the link's current connection are all set before
    // `start`. Otherwise an early state could be missed, or `ready` could find another connection
    // current and cancel this one.
    core->sender.sendHello(*connection);
    // The handler keeps the attempt; the attempt holds its connection weakly.
    connection->setStateHandler([weakCore, attempt](net::ConnectionState state, const std::optional<NetworkError>& error) {
        if (auto alive = weakCore.lock()) HomeConnector::onNetwork(alive, attempt, state, error);
    });
    core->link.setCurrent(connection);
    client_.resetPointerFeed();
    connection->start(*core->env.network);
    armTimers(attempt);
    return true;
}

void HomeConnector::armTimers(const std::shared_ptr<Attempt>& attempt) {
    auto core = core_.lock();
    auto& main = *core->env.main;
    // With a reconnect under way the no-answer message is not armed; the shorter hand-over below
    // takes its place, once the dial has no fallback left.
    const bool reconnecting = client_.reconnect_.has_value();
    auto weakCore = core_;
    if (!reconnecting) {
        // A connection that is ready but not yet confirmed is ended too. After a turn to the
        // fallback this timer finds its connection replaced and does nothing, and the new attempt
        // counts afresh: a turn at 2.5 s puts the message at 12.5 s.
        main.after(Seconds(noAnswerSeconds), [weakCore, attempt] {
            auto alive = weakCore.lock();
            if (!alive || !alive->client) return;
            auto& client = *alive->client;
            // The reconnect is tested again because one may have begun during the ten seconds.
            if (!client.connector_->pending(attempt) || client.reconnect_) return;
            if (auto connection = alive->link.takeCurrent(attempt->connection.lock())) connection->cancel();
            client.tearDown(attempt->dial.name +
                                " didn\u2019t answer. Check that Velnor Tovi is open on it, then tap it again.",
                            true);
            alive->env.features.path->updateDiscovery();
        });
    }
    if (attempt->dial.fallback) {
        main.after(Seconds(fallbackSeconds), [weakCore, attempt] {
            auto alive = weakCore.lock();
            if (!alive || !alive->client) return;
            auto& connector = *alive->client->connector_;
            // `ready` is set on the network queue, ahead of the posted main-thread step, so a
            // connection that came up just before 2.5 s is not given up.
            if (connector.pending(attempt) && !attempt->ready) connector.fallbackTurn(attempt->dial);
        });
    } else if (reconnecting) {
        main.after(Seconds(handOverSeconds), [weakCore, attempt] {
            auto alive = weakCore.lock();
            if (!alive || !alive->client) return;
            auto& client = *alive->client;
            if (!client.connector_->pending(attempt) || !client.reconnect_ || attempt->ready) return;
            if (auto connection = alive->link.takeCurrent(attempt->connection.lock())) connection->cancel();
            // Copied before the teardown, so `automaticDialEnded` gets the session record as it
            // stood while the dial ran.
            const auto ended = client.session_;
            client.tearDown(client.state_.status, false);
            alive->env.features.path->updateDiscovery();
            client.automaticDialEnded(ended);
        });
    }
}

void HomeConnector::fallbackTurn(const Dial& dial) {
    // `connect` publishes its own "Connecting to" line; putting the earlier status back keeps the
    // second address from showing as a new dial.
    const auto kept = client_.state_.status;
    auto next = dial;
    next.endpoint = *dial.fallback;
    next.peerToPeer = false;
    // Without a fallback the next attempt cannot turn again, so a dial tries at most two
    // endpoints.
    next.fallback.reset();
    connect(next);
    client_.publishStatus(kept);
}

// Runs on the network queue, so it must not touch the client directly: each change goes through
// `onMain`. Metering and reading start from here, at the first ready state.
void HomeConnector::onNetwork(const std::shared_ptr<SessionCore>& core, const std::shared_ptr<Attempt>& attempt,
                              net::ConnectionState state, const std::optional<NetworkError>& error) {
    auto connection = attempt->connection.lock();
    if (!connection) return;
    std::weak_ptr<SessionCore> weak = core;
    switch (state) {
    case net::ConnectionState::waiting:
        if (error) line("connection waiting: ", *error);
        // Capturing the connection itself, not only the attempt, keeps it alive until this step
        // has run.
        SessionCore::onMain(weak, [attempt, connection, error](StreamClient& c) {
            c.follower_->connectionWaiting(connection, true);
            c.connector_->waiting(attempt, error);
        });
        return;
    case net::ConnectionState::failed:
        // A refused pin has been reported already by the refusal itself.
        if (error && (attempt->refusalArmed || *error != NetworkError::tls(TLSStatus::badCertificate)))
            line("connection failed: ", *error);
        SessionCore::onMain(weak, [attempt, error](StreamClient& c) { c.connector_->failed(attempt, error); });
        connection->cancel();
        return;
    case net::ConnectionState::ready:
        // The first ready finds false and continues to the fingerprint, the meter and the reader.
        // Later ones find true and stop here, so these are not started twice on one connection.
        if (attempt->ready.exchange(true)) { // ready again after waiting: the path rules follow it
            SessionCore::onMain(weak, [connection](StreamClient& c) { c.follower_->connectionWaiting(connection, false); });
            return;
        }
        {
            auto fingerprint = RemoteTLS::peerFingerprint(connection->tlsMetadata());
            SessionCore::onMain(weak, [attempt, fingerprint](StreamClient& c) { c.connector_->ready(attempt, fingerprint); });
        }
        // A files-only connection is watched by pings alone and reads only file-channel traffic.
        core->live->meter->start(connection, false,
                                 attempt->dial.filesOnly() ? LinkMeter::Mode::filesOnly : LinkMeter::Mode::session);
        SessionReading::start(core, connection, attempt->dial.filesOnly());
        return;
    case net::ConnectionState::cancelled:
        SessionCore::onMain(weak, [connection](StreamClient& c) { c.connectionLost(connection, std::nullopt, std::nullopt); });
        return;
    case net::ConnectionState::setup:
    case net::ConnectionState::preparing: return;
    }
}

// A dial with a fallback turns at once instead of using up its 2.5 s, and one without ends on a
// TLS error, or else shows the waiting text and gets a limited time to recover.
void HomeConnector::waiting(const std::shared_ptr<Attempt>& attempt, const std::optional<NetworkError>& error) {
    auto core = core_.lock();
    auto connection = attempt->connection.lock();
    if (!core || !connection) return;
    if (attempt->dial.fallback) {
        if (pending(attempt) && !attempt->ready) fallbackTurn(attempt->dial);
        return;
    }
    if (error && error->domain == NetworkError::Domain::tls) {
        if (!pending(attempt)) return;
        // Reported before the cancel, because the cancelled state is passed on without an error
        // and would hide the reason.
        client_.connectionLost(connection, error, std::nullopt);
        connection->cancel();
        return;
    }
    // The waiting text never replaces the line of a connected session.
    if (core->link.current() == connection && !client_.reconnect_ && !client_.state_.connected)
        client_.publishStatus("Waiting for " + attempt->dial.name + "\u2026");
    std::weak_ptr<SessionCore> weak = core_;
    // Waiting shortens the limit: a first attempt that starts waiting after 1 s is cancelled at 6
    // s, before the ten-second message. The check leaves alone a connection that has since been
    // replaced or confirmed.
    core->env.main->after(Seconds(waitingCancelSeconds), [weak, attempt] {
        auto alive = weak.lock();
        if (!alive || !alive->client || !alive->client->connector_->pending(attempt)) return;
        if (auto stuck = attempt->connection.lock()) stuck->cancel();
    });
}

void HomeConnector::failed(const std::shared_ptr<Attempt>& attempt, const std::optional<NetworkError>& error) {
    auto connection = attempt->connection.lock();
    if (!connection) return;
    if (attempt->dial.fallback) {
        // The fallback turn belongs to the phase before the first ready, and only while this
        // attempt is still the current one.
        if (pending(attempt) && !attempt->ready) fallbackTurn(attempt->dial);
        return;
    }
    client_.connectionLost(connection, error, std::nullopt);
}

void HomeConnector::pinRefused(const std::shared_ptr<Attempt>& attempt) {
    auto connection = attempt->connection.lock();
    // The refusal was posted from another thread, so the attempt may have been replaced before
    // this runs.
    if (!connection || !pending(attempt)) return;
    if (!attempt->dial.fallback) {
        const auto refused = NetworkError::tls(TLSStatus::badCertificate);
        line("connection failed: ", refused);
        client_.connectionLost(connection, refused, std::nullopt);
        connection->cancel();
        return;
    }
    // A refused pin at the first endpoint does not end the dial, since the fallback may lead to
    // the right Mac; its certificate is checked against the same `trust`.
    if (!attempt->ready) fallbackTurn(attempt->dial);
}

void HomeConnector::ready(const std::shared_ptr<Attempt>& attempt, std::optional<Bytes> fingerprint) {
    auto core = core_.lock();
    auto connection = attempt->connection.lock();
    if (!core || !connection) return;
    // A connection that became ready after another took its place is closed here, before it can
    // change the session.
    if (core->link.current() != connection) {
        connection->cancel();
        return;
    }
    // A dial that allowed peer-to-peer links is direct when its path runs over one.
    const auto interface = connection->networkInterface();
    // Both conditions count: a dial that allowed peer-to-peer but came up over the ordinary
    // network is not direct, and one that did not allow it is never called direct.
    const bool direct = attempt->dial.peerToPeer && interface && DiscoveryPolicy::isPeerToPeer(interface->name);
    client_.publish(client_.state_.connectedDirectly, direct, "connectedDirectly");
    if (client_.session_) {
        auto& session = *client_.session_;
        session.route = direct ? SessionRoute{SessionRoute::Direct{}} : SessionRoute{SessionRoute::Network{}};
        if (session.home) {
            auto* open = std::get_if<DiscoveryPolicy::HomeTrust::Open>(&session.home->value);
            // An open trust keeps the first fingerprint it sees; a later one does not overwrite
            // it.
            if (open && !open->seen && fingerprint) open->seen = std::move(fingerprint);
        }
    }
    client_.publish(client_.state_.route, routeOf(connection->networkInterface()), "route");
    client_.checkCable(connection);
    client_.follower_->connectionBecameCurrent(connection);
    // Stamped as if a pong had just arrived, so the silence is counted from this connection and
    // not from an earlier one.
    client_.lastPongAt_ = core->env.main->now().count();
    client_.awaitFirstList(connection);
}

} // namespace tovi
