/*
 * Dials a list of targets one at a time over TLS until one shows a key, then gives that connection
 * to onWinner, or passes the TLS error codes to onFailed once the list runs out. dialTarget picks
 * the target, dial runs one timed attempt, and ended moves on to the fallback or the next target.
 * Starting and cancelling are posted to the queue that also drives connections and timers, and
 * finished_ keeps late callbacks from acting.
 */
#include "HomeDialer.h"

#include "tovi/identity/RemoteTLS.h"

namespace tovi {

HomeDialer::HomeDialer(Scheduler& queue, std::vector<Target> targets, std::optional<Bytes> pin, DialFactory factory)
    : queue_(queue), targets_(std::move(targets)), pin_(std::move(pin)), factory_(std::move(factory)) {}

std::shared_ptr<HomeDialer> HomeDialer::make(Scheduler& queue, std::vector<Target> targets, std::optional<Bytes> pin,
                                             DialFactory factory) {
    return std::shared_ptr<HomeDialer>(new HomeDialer(queue, std::move(targets), std::move(pin), std::move(factory)));
}

void HomeDialer::start() {
    queue_.post([weak = weak_from_this()] {
        if (const auto self = weak.lock()) self->dialTarget();
    });
}

void HomeDialer::cancel() {
    queue_.post([weak = weak_from_this()] {
        const auto self = weak.lock();
        if (!self || self->finished_) return;
        self->finished_ = true;
        if (self->timer_) self->queue_.cancel(*self->timer_);
        if (auto connection = std::move(self->current_)) {
            connection->setStateHandler({});
            connection->cancel();
        }
    });
}

void HomeDialer::dialTarget() {
    if (finished_) return;
    if (index_ >= targets_.size()) return finish();
    onFallback_ = false;
    const auto& target = targets_[index_];
    dial(target.endpoint, target.fallback ? firstTry : tryLimit);
}

void HomeDialer::dial(const DialEndpoint& endpoint, Seconds limit) {
    DialRequest request{endpoint.host, endpoint.port, std::string(RemoteTLS::pairingALPN), pin_, {}};
    auto connection = factory_ ? factory_(request) : nullptr;
    if (!connection) return ended(nullptr, std::nullopt);
    current_ = connection;
    currentEndpoint_ = endpoint;
    std::weak_ptr<HomeDialer> weak = weak_from_this();
    std::weak_ptr<SessionConnection> weakConnection = connection;
    connection->setStateHandler([weak, weakConnection](net::ConnectionState state, const std::optional<NetworkError>& error) {
        const auto self = weak.lock();
        const auto connection = weakConnection.lock();
        if (!self || !connection || self->finished_ || self->current_ != connection) return;
        // Waiting ends the attempt just as a failure does, so the next address is tried at once
        // instead of after the time limit.
        if (state == net::ConnectionState::waiting || state == net::ConnectionState::failed ||
            state == net::ConnectionState::cancelled) {
            std::optional<std::int32_t> status;
            if (error && error->domain == NetworkError::Domain::tls) status = error->code;
            return self->ended(connection, status);
        }
        if (state != net::ConnectionState::ready) return;
        const auto metadata = connection->tlsMetadata();
        // A ready connection wins only with a 32-byte peer fingerprint, because the winner's
        // receiver goes on to use that key.
        if (!metadata || !metadata->peerFingerprint || metadata->peerFingerprint->size() != 32) {
            return self->ended(connection, std::nullopt);
        }
        // The dialer is marked finished and lets go of the connection before the callback, so the
        // receiver of onWinner has to close it.
        self->finished_ = true;
        if (self->timer_) self->queue_.cancel(*self->timer_);
        connection->setStateHandler({});
        self->current_.reset();
        if (self->onWinner) {
            self->onWinner({connection, self->targets_[self->index_], self->currentEndpoint_, *metadata->peerFingerprint});
        } else {
            connection->cancel();
        }
    });
    if (timer_) queue_.cancel(*timer_);
    timer_ = queue_.after(limit, [weak, weakConnection] {
        const auto self = weak.lock();
        const auto connection = weakConnection.lock();
        if (!self || !connection || self->finished_ || self->current_ != connection) return;
        self->timer_.reset();
        self->ended(connection, std::nullopt);
    });
    connection->start(queue_);
}

// Closes one attempt and starts the next. With targets A (fallback A2) and B, the order is A for
// firstTry, then A2 and B for tryLimit each.
void HomeDialer::ended(const ConnectionRef& connection, std::optional<std::int32_t> status) {
    if (status) statuses_.push_back(*status);
    current_.reset();
    if (connection) {
        connection->setStateHandler({});
        connection->cancel();
    }
    const auto& target = targets_[index_];
    if (target.fallback && !onFallback_) {
        onFallback_ = true;
        return dial(*target.fallback, tryLimit);
    }
    ++index_;
    dialTarget();
}

// An empty target list also arrives here, and onFailed then gets no statuses.
void HomeDialer::finish() {
    if (finished_) return;
    finished_ = true;
    if (timer_) queue_.cancel(*timer_);
    if (onFailed) onFailed({statuses_});
}

} // namespace tovi
