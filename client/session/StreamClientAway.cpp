// The session object's away sessions: adopting the away dial's winning connection as the session,
// completing it at its first window list, and keeping the newest verified description of the Mac
// that a later move home must match. All on the main thread.

#include "session/LiveLink.h"
#include "session/LinkMeter.h"
#include "session/PathFollower.h"
#include "session/PathMover.h"
#include "session/SessionCore.h"
#include "session/SessionReading.h"
#include "session/StreamClient.h"
#include "session/StreamClientPublish.h"
#include "tovi/core/Log.h"

namespace tovi {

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
    if (firstListDeadline_) core_->env.main->cancel(*std::exchange(firstListDeadline_, std::nullopt));

    const bool filesOnly = session.why == DialReason::files;
    session_ = std::move(session);
    goodbye_.reset();
    hostName_ = name;
    publish(state_.route, std::optional<DiscoveryPolicy::Method>{}, "route");

    std::weak_ptr<SessionCore> weak = core_;
    std::weak_ptr<SessionConnection> weakConnection = connection;
    connection->setStateHandler([weak, weakConnection](net::ConnectionState state, const std::optional<NetworkError>& error) {
        auto adopted = weakConnection.lock();
        if (!adopted) return;
        if (state == net::ConnectionState::failed) {
            if (error) Log::info(Log::Tag::session, "connection failed: " + error->description());
            SessionCore::onMain(weak, [adopted, error](StreamClient& c) { c.connectionLost(adopted, error, std::nullopt); });
            adopted->cancel();
        } else if (state == net::ConnectionState::cancelled) {
            SessionCore::onMain(weak, [adopted](StreamClient& c) { c.connectionLost(adopted, std::nullopt, std::nullopt); });
        }
    });
    core_->sender.sendHello(*connection);
    core_->link.setCurrent(connection);
    follower_->connectionBecameCurrent(connection);
    core_->env.network->post([weak, connection, filesOnly] {
        auto core = weak.lock();
        if (!core) return;
        if (!filesOnly) core->live->meter->start(connection, true);
        SessionReading::start(core, connection, filesOnly);
    });
}

void StreamClient::remoteSessionReady() {
    if (!session_ || session_->route.isHome() || state_.connected) return;
    if (firstListDeadline_) core_->env.main->cancel(*std::exchange(firstListDeadline_, std::nullopt));
    resetLiveness();
    markConnected(hostName_);
}

void StreamClient::macInfoReceived(const SignedMacInfo& info, const std::optional<Bytes>& connectionKey) {
    if (!session_ || session_->route.isHome() || !session_->macID) return;
    const auto verified = info.verified();
    if (!verified || verified->info.macID != *session_->macID) return;
    if (!DiscoveryPolicy::macInfoNamesSession(verified->fingerprint, connectionKey)) return;
    auto& latest = mover_->record().homeInfo.latest;
    const bool first = !latest;
    latest = std::max(latest.value_or(verified->info.issuedAt), verified->info.issuedAt);
    if (first) follower_->moveHomeIfListed();
}

} // namespace tovi
