// The hand-over of a proven move: the new connection becomes the session's, at once or behind a
// fence on the old one, and the session's state is carried over and refreshed on it.

#include <openssl/rand.h>

#include "connect/SavedMacs.h"
#include "session/HomeConnector.h"
#include "session/LinkMeter.h"
#include "session/LiveLink.h"
#include "session/LiveState.h"
#include "session/PathFollower.h"
#include "session/PathMover.h"
#include "session/SessionCore.h"
#include "session/SessionReading.h"
#include "session/StreamClient.h"
#include "session/StreamClientPublish.h"
#include "tovi/session/FetchMenu.h"

namespace tovi {

using K = StreamMessageKind;

namespace {

std::optional<Bytes> freshNonce() {
    Bytes bytes(8);
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return std::nullopt;
    return bytes;
}

} // namespace

void PathMover::finishMove(const ConnectionRef& connection, MoveKind kind, MoveProbe::KeptMessages kept) {
    moving_.reset();
    auto core = core_.lock();
    if (!core) return;
    auto old = core->link.current();
    const bool direct = client_.state_.connectedDirectly;
    const bool away = client_.session_ && !client_.session_->route.isHome();
    if (!client_.state_.connected || !old || (kind == MoveKind::fromDirect) != direct ||
        (kind == MoveKind::fromRemote && !away))
        return connection->cancel();

    // Without random bytes no fence can be proven: the hand-over is then immediate.
    auto nonce = record_.sessionDead || kind == MoveKind::toWifi ? std::nullopt : freshNonce();
    if (!nonce) {
        auto released = core->link.adopt(connection);
        if (old != connection) old->cancel();
        if (released) closeSoon(std::move(released->close));
        const auto& active = client_.state_.active;
        if (!std::holds_alternative<StreamSource::None>(active.value)) client_.resumeSource_ = active;
    } else {
        core->link.fence(connection, *nonce, core->env.wallClock());
    }

    if (kind == MoveKind::fromRemote && client_.session_) {
        auto& session = *client_.session_;
        if (record_.homeMoveName) {
            session.bonjourName = record_.homeMoveName;
            client_.hostName_ = *record_.homeMoveName;
        }
        session.home = record_.homeMoveTrust;
        session.row = record_.homeMoveRow;
        session.candidate.reset();
        session.endpoint = connection->remoteEndpoint();
        // The saved record learns that the Mac was reached at home over TLS; the rows follow the store.
        if (session.macID)
            if (auto seen = SavedMacs::seenOverTLS({*session.macID}, client_.savedMacs_)) {
                client_.savedMacs_ = *seen;
                if (client_.savedMacsWriter_) client_.savedMacsWriter_(client_.savedMacs_);
            }
        record_.homeInfo = {};
        record_.failedHomeMoves.reset();
        record_.homeMoveTrust.reset();
        record_.homeMoveRow.reset();
    } else if (kind == MoveKind::toCable && nonce) {
        record_.failedUps.reset();
    }

    // A report of the Mac that only echoes what this device sent before the move changes nothing.
    core->live->feed.pathMoved();
    client_.publish(client_.state_.connectedDirectly, false, "connectedDirectly");
    if (client_.session_) client_.session_->route = SessionRoute{SessionRoute::Network{}};
    record_.sessionDead = false;
    const double now = core->env.main->now().count();
    client_.lastPongAt_ = now;
    client_.publish(client_.state_.route, HomeConnector::routeOf(connection->networkInterface()), "route");
    client_.checkCable(connection);
    client_.follower_->connectionBecameCurrent(connection);
    client_.publishStatus("Connected to " + client_.hostName_);
    auto& features = core->env.features;
    features.settings->connectionReplaced();
    features.sideChannels->connectionReplaced();
    // Answers are timed by the new path's round trips, not the old one's.
    client_.live_->history.forgetWorstRtt();
    client_.publish(client_.state_.connectedAt, QDateTime::currentDateTime(), "connectedAt");
    client_.lastAutoDesktop_ = -1e18;

    // The host's first messages were read by the probe: they are dispatched, in order, before the
    // session's reader takes the rest of the stream.
    std::weak_ptr<SessionCore> weak = core;
    core->env.network->post([weak, connection, kept = std::move(kept)]() mutable {
        auto alive = weak.lock();
        if (!alive) return;
        // Pings, liveness and the link's statistics follow the session onto the new connection.
        alive->live->meter->start(connection, false);
        for (auto& message : kept) alive->dispatcher->handle(message.header, std::move(message.payload));
        SessionReading::start(alive, connection, false);
    });

    auto viewport = kind == MoveKind::fromRemote && record_.homeMoveViewport ? record_.homeMoveViewport
                                                                              : client_.lastViewport_;
    if (viewport) {
        if (!viewport->localCursor) viewport->localCursor = client_.localCursorWanted_;
        client_.sendViewport(*viewport);
    }
    if (kind == MoveKind::fromRemote) record_.homeMoveViewport.reset();
    features.menus->connectionReplaced();
    FetchMenu fetch;
    auto token = features.menus->takeToken(); // the one counter shared with fetches and presses
    fetch.token = token ? *token : client_.menuToken_++;
    client_.sendRecord(K::fetchMenu, fetch);

    if (nonce) {
        std::weak_ptr<SessionConnection> fenced = old;
        core->env.main->after(Seconds(fenceSeconds), [weak, fenced] {
            auto alive = weak.lock();
            auto connection = fenced.lock();
            if (!alive || !alive->client || !connection) return;
            if (auto released = alive->link.release(connection)) alive->client->mover_->closeSoon(std::move(released->close));
        });
    }
    features.path->updateDiscovery();
    features.path->followBestPath();
}

bool PathMover::oldConnectionEnded(const ConnectionRef& connection) {
    auto core = core_.lock();
    if (!core || !connection) return false;
    auto released = core->link.release(connection);
    if (!released) return false;
    closeSoon(std::move(released->close));
    return true;
}

void PathMover::closeSoon(std::vector<ConnectionRef> connections) {
    if (auto core = core_.lock()) SessionReading::closeSoon(*core, std::move(connections));
}

} // namespace tovi
