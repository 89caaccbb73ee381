/*
 * Offers an invitation, lets a few connections try their handshake and keeps the first that
 * succeeds. start() sets up the listener and its deadline; a connection then moves from
 * newConnection() into `pending_`, and from there either to `accepted_` or out. Handlers hold the
 * Run of their start and a weak reference to the object, and isCurrent() tells them whether that
 * start is still waiting. All state is touched on the one queue, so the order of steps inside a
 * method, not a lock, is what keeps callbacks consistent.
 */
#include "tovi/ToviMirrorListener.h"
#include "tovi/mirror/ToviMirrorTLS.h"

#include <cerrno>
#include <system_error>

#include <openssl/rand.h>

namespace tovi {

std::shared_ptr<ToviMirrorListener> ToviMirrorListener::make(std::shared_ptr<net::NetworkThread> thread) {
    // The constructor is private, which rules out make_shared; a shared_ptr is needed because
    // start() relies on weak_from_this().
    return std::shared_ptr<ToviMirrorListener>(new ToviMirrorListener(std::move(thread)));
}

ToviMirrorListener::ToviMirrorListener(std::shared_ptr<net::NetworkThread> thread)
    : thread_(thread ? std::move(thread) : net::NetworkThread::shared()) {}

void ToviMirrorListener::start(const std::string& host, bool supportsAudio, Scheduler& queue, Offer offer,
                               Connected connected, Ended ended) {
    // This comes before the checks, so a start that throws has still ended the previous one.
    stop();
    if (!ToviMirrorInvite::isTailIP(host)) throw std::system_error(EADDRNOTAVAIL, std::generic_category());

    Bytes key(ToviMirrorTLS::keyBytes);
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1)
        throw std::system_error(std::make_error_code(std::errc::io_error), "no random key");
    // The key is used twice: here for TLS, and below it is moved into the invitation. This call
    // has to come first.
    auto parameters = ToviMirrorInvite::parameters(key);
    if (!parameters.tls->context)
        throw std::system_error(std::make_error_code(std::errc::protocol_error), "no TLS context");

    auto run = std::make_shared<Run>();
    // Raising the number makes isCurrent() false for handlers left over from an earlier start.
    run->generation = ++generation_;
    run->queue = &queue;
    run->connected = std::move(connected);
    run->ended = std::move(ended);
    // Port 0 lets the system pick one; the invitation also starts with 0 and gets the real port
    // once the listener is ready.
    listener_ = net::Listener::make({host, 0}, std::move(parameters), thread_);
    run->deadline = queue.now() + invitationLimit;

    // A strong reference in the handlers would form a cycle, since this object owns the listener
    // that holds them.
    const std::weak_ptr<ToviMirrorListener> weakSelf = weak_from_this();
    const ToviMirrorInvite invite(host, 0, std::move(key), supportsAudio);
    listener_->setStateHandler(
        [weakSelf, run, invite, offer = std::move(offer)](net::ListenerState state,
                                                          const std::optional<NetworkError>& error) {
            const auto self = weakSelf.lock();
            if (!self || !self->isCurrent(*run)) return;
            if (state == net::ListenerState::ready && self->listener_->port() != 0 && offer) {
                auto ready = invite;
                ready.port = self->listener_->port();
                offer(ready);
                return;
            }
            self->listenerState(run, state, error, invite);
        });
    listener_->setNewConnectionHandler([weakSelf, run](std::shared_ptr<net::Connection> connection) {
        const auto self = weakSelf.lock();
        if (!self) return; // dropping the connection closes it
        self->newConnection(run, std::move(connection));
    });
    // Started after both handlers are set, so no state or connection is missed.
    listener_->start(queue);

    timerQueue_ = &queue;
    deadlineTimer_ = queue.after(invitationLimit, [weakSelf, run] {
        const auto self = weakSelf.lock();
        if (!self || !self->isCurrent(*run)) return; // something was accepted, or a restart came
        // Stopping first means `ended` finds the object idle and may call start() again.
        self->stop();
        if (run->ended) run->ended(std::string(invitationExpiredText));
    });
}

void ToviMirrorListener::listenerState(const std::shared_ptr<Run>& run, net::ListenerState state,
                                       const std::optional<NetworkError>& error, const ToviMirrorInvite&) {
    // Other states need nothing here, including a ready state without a port or without an
    // `offer`.
    if (state != net::ListenerState::failed) return;
    stop();
    if (run->ended) run->ended(error ? error->description() : std::string("listener failed"));
}

void ToviMirrorListener::newConnection(const std::shared_ptr<Run>& run, std::shared_ptr<net::Connection> connection) {
    // With four handshakes under way a fifth connection is cancelled at once, not held back. The
    // clock is compared as well, because a connection can arrive after the deadline but before its
    // timer has run.
    if (!isCurrent(*run) || run->queue->now() >= run->deadline || pending_.size() >= maxPending) {
        connection->cancel();
        return;
    }
    // Ids go on counting across restarts, so a time-out from an earlier start cannot hit a newer
    // entry.
    const auto id = nextConnection_++;
    pending_[id] = connection;
    const std::weak_ptr<ToviMirrorListener> weakSelf = weak_from_this();
    // The connection holds its own handler, so a strong reference in it would keep the connection
    // alive for good.
    const std::weak_ptr<net::Connection> weakConnection = connection;
    connection->setStateHandler([weakSelf, weakConnection, run, id](net::ConnectionState state,
                                                                    const std::optional<NetworkError>&) {
        const auto self = weakSelf.lock();
        const auto connection = weakConnection.lock();
        if (!self || !connection) return;
        self->connectionState(run, id, connection, state);
    });
    connection->start(*run->queue);
    // A handshake that has not finished in time (a wrong key stalls it, say) is cancelled.
    run->queue->after(handshakeLimit, [weakSelf, weakConnection, id] {
        const auto self = weakSelf.lock();
        const auto connection = weakConnection.lock();
        if (!self || !connection) return;
        const auto found = self->pending_.find(id);
        // The entry is gone once the connection was accepted, failed or was stopped; the time-out
        // then does nothing, so it needs no cancelling.
        if (found == self->pending_.end() || found->second != connection) return;
        self->pending_.erase(found);
        connection->cancel();
    });
}

void ToviMirrorListener::connectionState(const std::shared_ptr<Run>& run, std::uint64_t id,
                                         const std::shared_ptr<net::Connection>& connection,
                                         net::ConnectionState state) {
    switch (state) {
    case net::ConnectionState::ready: {
        const auto found = pending_.find(id);
        const bool wasPending = found != pending_.end() && found->second == connection;
        // A handshake can finish just after its time-out, the deadline or another sharer's
        // acceptance; such a connection is turned away although it is ready.
        if (!isCurrent(*run) || run->queue->now() >= run->deadline || !wasPending) {
            connection->cancel();
            return;
        }
        pending_.erase(found);
        // The sharer: no further connections, and every other handshake is cancelled.
        listener_->cancel();
        // Without a listener isCurrent() is false, so a second connection that becomes ready now
        // is refused.
        listener_.reset();
        if (timerQueue_) timerQueue_->cancel(deadlineTimer_);
        // The map is emptied before the cancelling, so the handlers of these connections find
        // nothing left to remove.
        auto others = std::move(pending_);
        pending_.clear();
        for (auto& [otherId, other] : others) other->cancel();
        // Set before the callback, so that `connected` sees the sharer in accepted() and may call
        // stop().
        accepted_ = connection;
        if (run->connected) run->connected(connection);
        return;
    }
    case net::ConnectionState::failed:
    case net::ConnectionState::cancelled: {
        // A failed handshake frees its place for another connection, and the invitation goes on.
        if (const auto found = pending_.find(id); found != pending_.end() && found->second == connection)
            pending_.erase(found);
        // Only the end of the sharer is reported. After stop() `accepted_` is empty, so the
        // cancelled state that follows ends here and calls nothing.
        if (accepted_ != connection) return;
        stop();
        if (run->ended) run->ended(std::string(broadcastEndedText));
        return;
    }
    default:
        return;
    }
}

void ToviMirrorListener::stop() {
    if (listener_) {
        listener_->cancel();
        listener_.reset();
    }
    if (timerQueue_) {
        timerQueue_->cancel(deadlineTimer_);
        timerQueue_ = nullptr;
    }
    // Taken out before cancelling, as on acceptance, so the object is already idle when the
    // connections report back.
    auto pending = std::move(pending_);
    pending_.clear();
    for (auto& [id, connection] : pending) connection->cancel();
    if (auto accepted = std::move(accepted_)) {
        // Cleared before cancel(), so connectionState() does not take our own stop for the sharer
        // leaving.
        accepted_.reset();
        accepted->cancel();
    }
}

} // namespace tovi
