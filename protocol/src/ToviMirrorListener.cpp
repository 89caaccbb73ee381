/*
 * Offers an invitation to connect, accepts TCP connections until one completes the TLS handshake,
 * and hands that one over. start() opens a Run and posts the offer; each accepted socket waits in
 * pending_ during its handshake, and handshakeDone() moves the first success to accepted_ and
 * closes the rest. Handlers may fire after a stop or restart, so they compare their own run or
 * connection with the current one and ignore stale events. The state has no lock: calls and
 * handlers belong on the queue given to start().
 */
#include "tovi/ToviMirrorListener.h"

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <cerrno>
#include <system_error>

#include <asio/ip/address.hpp>
#include <asio/post.hpp>
#include <asio/ssl/context.hpp>
#include <asio/steady_timer.hpp>
#include <openssl/rand.h>
#include <openssl/ssl.h>

namespace tovi {

// One start: its listening socket, its TLS context and key, its deadline and its callbacks.
struct ToviMirrorListener::Run {
    asio::any_io_executor queue;
    asio::ip::tcp::acceptor acceptor;
    asio::ssl::context tls;
    asio::steady_timer deadlineTimer;
    std::chrono::steady_clock::time_point deadline;
    // Keyed by connection id, like pending_; erasing an entry destroys the timer, which cancels
    // its wait.
    std::map<std::uint64_t, std::unique_ptr<asio::steady_timer>> handshakeTimers;
    ToviMirrorListener::Connected connected;
    ToviMirrorListener::Ended ended;

    Run(asio::any_io_executor executor, SSL_CTX* context)
        : queue(executor), acceptor(executor), tls(context), deadlineTimer(executor) {}

    // Also breaks the cycle between the run and its pending accept, whose handler holds the run:
    // closing the acceptor completes that accept with an error.
    void close() {
        asio::error_code ignored;
        acceptor.close(ignored);
        deadlineTimer.cancel();
        for (auto& [id, timer] : handshakeTimers) timer->cancel();
        handshakeTimers.clear();
    }
    // Checked besides the timer, because an accept or handshake handler can be queued ahead of the
    // deadline handler.
    bool inTime() const { return std::chrono::steady_clock::now() < deadline; }
};

std::shared_ptr<ToviMirrorListener> ToviMirrorListener::make() { return make(Limits{}); }

std::shared_ptr<ToviMirrorListener> ToviMirrorListener::make(Limits limits) {
    // The handlers rely on weak_from_this(), which works only for an object owned by a shared_ptr.
    return std::shared_ptr<ToviMirrorListener>(new ToviMirrorListener(limits));
}

ToviMirrorListener::ToviMirrorListener(Limits limits) : limits_(limits) {}

ToviMirrorListener::~ToviMirrorListener() { stop(); }

void ToviMirrorListener::start(const std::string& host, bool supportsAudio, asio::any_io_executor queue, Offer offer,
                               Connected connected, Ended ended) {
    // Ends an earlier run without calling its `ended`. It stays ended even if this start throws.
    stop();
    if (!ToviMirrorInvite::isTailIP(host)) throw std::system_error(EADDRNOTAVAIL, std::generic_category());

    // A fresh key for each start, shared by the TLS context and the invitation.
    Bytes key(ToviMirrorParameters::keyBytes);
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1)
        throw std::system_error(std::make_error_code(std::errc::io_error), "no random key");
    const auto context = ToviMirrorInvite::parameters(key).makeContext(true);
    if (!context) throw std::system_error(std::make_error_code(std::errc::protocol_error), "no TLS context");
    // The run's asio context takes a reference of its own.
    SSL_CTX_up_ref(context.get());
    auto run = std::make_shared<Run>(queue, context.get());
    run->connected = std::move(connected);
    run->ended = std::move(ended);

    asio::error_code error;
    // Port 0 lets the system choose a free port, read back below for the invitation. After the
    // first error the remaining steps are skipped, so that error is the one thrown.
    const asio::ip::tcp::endpoint local(asio::ip::make_address(host, error), 0);
    if (!error) run->acceptor.open(local.protocol(), error);
    if (!error) run->acceptor.bind(local, error);
    if (!error) run->acceptor.listen(asio::socket_base::max_listen_connections, error);
    const auto port = error ? 0 : run->acceptor.local_endpoint(error).port();
    // Errors of making the listener are thrown with their errno, as system errors.
    if (error) throw std::system_error(error.value(), std::system_category(), "mirror listener");
    // Set after everything that can fail on the socket, so a failed start leaves no current run.
    run_ = run;
    run->deadline = std::chrono::steady_clock::now() + limits_.invitation;

    const std::weak_ptr<ToviMirrorListener> weakSelf = weak_from_this();
    const std::weak_ptr<Run> weakRun = run;
    // Ready: the invitation goes out from the queue, as long as this start is the current one.
    asio::post(queue, [weakSelf, weakRun, invite = ToviMirrorInvite(host, port, std::move(key), supportsAudio),
                       offer = std::move(offer)] {
        const auto self = weakSelf.lock();
        if (self && self->run_ && self->run_ == weakRun.lock() && offer) offer(invite);
    });

    run->deadlineTimer.expires_at(run->deadline);
    run->deadlineTimer.async_wait([weakSelf, weakRun](const asio::error_code& error) {
        const auto self = weakSelf.lock();
        const auto run = weakRun.lock();
        // A timer that expired just before it was cancelled still reports no error, so the
        // comparison with run_ is needed as well.
        if (error || !self || !run || self->run_ != run) return;
        // Stopping comes before `ended`, so that callback may call start() without its new run
        // being stopped here. The local `run` keeps the callbacks alive meanwhile.
        self->stop();
        if (run->ended) run->ended(std::string(invitationExpiredText));
    });
    acceptNext(run);
}

void ToviMirrorListener::acceptNext(const std::shared_ptr<Run>& run) {
    const std::weak_ptr<ToviMirrorListener> weakSelf = weak_from_this();
    // The handler holds the run so that its socket outlives the operation.
    run->acceptor.async_accept([weakSelf, run](const asio::error_code& error, asio::ip::tcp::socket socket) {
        const auto self = weakSelf.lock();
        if (!self || self->run_ != run) return; // stopped, replaced or gone: the socket closes here
        if (error == asio::error::operation_aborted) return;
        if (error) {
            // A peer that gave up before it was accepted is no failure of the listener.
            if (error == asio::error::connection_aborted || error == asio::error::connection_reset) {
                self->acceptNext(run);
                return;
            }
            // Other accept errors end the run, and the error's text goes to `ended`.
            self->stop();
            if (run->ended) run->ended(error.message());
            return;
        }
        self->accepted(run, std::move(socket));
        if (self->run_ == run) self->acceptNext(run);
    });
}

void ToviMirrorListener::accepted(const std::shared_ptr<Run>& run, asio::ip::tcp::socket socket) {
    // Limits how many handshakes can be open at once: with maxPending at 3, a fourth socket is
    // closed, and a later one gets in when a place is free.
    if (!run->inTime() || pending_.size() >= limits_.maxPending) return; // the socket closes here

    // Only the socket settings are read from these parameters; the key is already in the run's TLS
    // context.
    const auto parameters = ToviMirrorInvite::parameters({});
    asio::error_code ignored;
    socket.set_option(asio::ip::tcp::no_delay(parameters.noDelay), ignored);
    // Unacknowledged data drops the connection after the drop time.
    const unsigned int dropMilliseconds =
        static_cast<unsigned int>(std::chrono::milliseconds(parameters.connectionDropTime).count());
    ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_USER_TIMEOUT, &dropMilliseconds, sizeof dropMilliseconds);

    const auto id = nextConnection_++;
    auto connection =
        std::make_shared<ToviMirrorConnection>(ToviMirrorConnection::Stream(std::move(socket), run->tls), id);
    pending_[id] = connection;

    const std::weak_ptr<ToviMirrorListener> weakSelf = weak_from_this();
    const std::weak_ptr<ToviMirrorConnection> weakConnection = connection;
    // Captures the id and not the connection, which would otherwise own itself through its
    // callback.
    connection->setOnFinished([weakSelf, id] {
        if (const auto self = weakSelf.lock()) self->dropPending(id);
    });

    auto timer = std::make_unique<asio::steady_timer>(run->queue, limits_.handshake);
    timer->async_wait([weakSelf, weakConnection](const asio::error_code& error) {
        const auto self = weakSelf.lock();
        const auto connection = weakConnection.lock();
        // A finished handshake has already left pending_, so a late timer cannot cut off the
        // accepted connection.
        if (error || !self || !connection || !self->pending_.contains(connection->id())) return;
        // Closing the socket makes the handshake fail, and its handler then cleans up through
        // handshakeDone().
        connection->cancel(); // the handshake took too long
    });
    run->handshakeTimers[id] = std::move(timer);

    const std::weak_ptr<Run> weakRun = run;
    // The handler owns the connection, so it lives until the handshake is over even when stop()
    // has emptied pending_.
    connection->stream().async_handshake(
        asio::ssl::stream_base::server, [weakSelf, weakRun, connection](const asio::error_code& error) {
            const auto self = weakSelf.lock();
            if (!self) {
                connection->cancel();
                return;
            }
            // A handshake that succeeded just as the timer cancelled the connection counts as
            // failed.
            self->handshakeDone(weakRun.lock(), connection, !error && !connection->isFinished());
        });
}

void ToviMirrorListener::handshakeDone(const std::shared_ptr<Run>& run,
                                       const std::shared_ptr<ToviMirrorConnection>& connection, bool succeeded) {
    if (run) run->handshakeTimers.erase(connection->id());
    // A failed handshake costs only this connection; the run goes on accepting.
    if (!succeeded) {
        dropPending(connection->id());
        connection->cancel();
        return;
    }
    // False when a stop, a timeout or another winner removed it first; the success then comes too
    // late.
    const bool wasPending = pending_.erase(connection->id()) > 0;
    if (!run || run_ != run || !run->inTime() || !wasPending) {
        connection->cancel();
        return;
    }
    // The sharer: no further connections, and every other handshake is cancelled.
    run_.reset();
    // Cancels the deadline too, so the invitation cannot expire under the accepted connection.
    run->close();
    auto others = std::move(pending_);
    pending_.clear();
    for (auto& [id, other] : others) other->cancel();
    accepted_ = connection;

    const std::weak_ptr<ToviMirrorListener> weakSelf = weak_from_this();
    const std::weak_ptr<ToviMirrorConnection> weakConnection = connection;
    // Replaces the callback of the handshake phase: from here on, the end of this connection ends
    // the broadcast. `ended` is copied because the run is about to go away.
    connection->setOnFinished([weakSelf, weakConnection, ended = run->ended] {
        const auto self = weakSelf.lock();
        const auto connection = weakConnection.lock();
        // stop() empties accepted_ before it cancels, so a deliberate stop ends here without
        // calling `ended`.
        if (!self || !connection || self->accepted_ != connection) return;
        self->stop();
        if (ended) ended(std::string(broadcastEndedText));
    });
    // Called last, with the state complete, so the callback may itself call stop() or start().
    if (run->connected) run->connected(connection);
}

// May be called twice for one connection, by the failed handshake and by its finish callback; the
// second call finds nothing.
void ToviMirrorListener::dropPending(std::uint64_t id) {
    pending_.erase(id);
    if (run_) {
        if (const auto timer = run_->handshakeTimers.find(id); timer != run_->handshakeTimers.end()) {
            timer->second->cancel();
            run_->handshakeTimers.erase(timer);
        }
    }
}

// Can be repeated, and does not call `ended` itself; callers that report an end do so afterwards.
void ToviMirrorListener::stop() {
    if (run_) {
        run_->close();
        run_.reset();
    }
    // The members are emptied before the connections are cancelled, so callbacks that follow find
    // neither a pending nor an accepted connection.
    auto pending = std::move(pending_);
    pending_.clear();
    for (auto& [id, connection] : pending) connection->cancel();
    if (auto accepted = std::move(accepted_)) {
        accepted_.reset();
        accepted->cancel();
    }
}

} // namespace tovi
