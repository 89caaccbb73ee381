/*
 * Drives one TCP connection, with or without TLS, as a state machine on a network thread. A
 * dialled connection moves from idle through resolving (for names) and connecting, an accepted one
 * skips both; then come handshaking (TLS), open and closed. The public methods post their work to
 * the core, which queues sends and receives until the phase is open, and socket readiness brings
 * control back to pump(). Results leave through the gate, which runs them on the owner's
 * Scheduler. The mutex guards what the getters read from other threads; phase, queues and buffers
 * are touched on the network thread without it.
 */
#include "tovi/net/Connection.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <sys/socket.h>

#include "ConnectionCore.h"
#include "NetworkThreadInner.h"
#include "tovi/core/Log.h"
#include "tovi/identity/RemoteTLS.h"
#include "tovi/identity/TLSStatus.h"

namespace tovi::net {

namespace {

// Upper bound of one plain recv().
constexpr std::size_t readChunk = 256 * 1024;
// The most plaintext a TLS record can carry, so the most one SSL_read_ex returns.
constexpr std::size_t tlsRecordLimit = 16 * 1024;
// OpenSSL's own read buffer: room for several records per socket read.
constexpr std::size_t readAhead = 64 * 1024;
// How far reads() runs ahead while no receive is waiting. Beyond it the bytes stay in the kernel,
// whose filling window slows the peer.
constexpr std::size_t bufferAhead = 1024 * 1024;
constexpr auto lingerLimit = std::chrono::seconds(1);

// An IPv6 scope stays in the text, as in "fe80::1%en0", which is the form Endpoint::host takes.
Endpoint toEndpoint(const asio::ip::tcp::endpoint& endpoint) {
    return {endpoint.address().to_string(), endpoint.port()};
}

} // namespace

// MARK: Core

Connection::Core::Core(const std::shared_ptr<NetworkThread::Inner>& thread, Endpoint dialled, ConnectionParameters options)
    : home(thread), io(thread->io), target(std::move(dialled)), parameters(std::move(options)), accepted(false), socket_(io),
      resolver_(io), connectTimer_(io), lingerTimer_(io) {}

// For a socket a listener has accepted. There is nothing to dial, so `target` holds the peer, for
// endpoint() and the log.
Connection::Core::Core(const std::shared_ptr<NetworkThread::Inner>& thread, asio::ip::tcp::socket socket, Endpoint peer,
                       ConnectionParameters options, std::optional<std::chrono::milliseconds> limit)
    : home(thread), io(thread->io), target(std::move(peer)), parameters(std::move(options)), accepted(true),
      handshakeLimit(limit), socket_(std::move(socket)), resolver_(io), connectTimer_(io),
      lingerTimer_(io) {}

Connection::Core::~Core() {
    // SSL_set_fd does not hand over the descriptor, so this frees the TLS state and socket_ still
    // closes the socket.
    if (ssl_) SSL_free(ssl_);
}

void Connection::Core::post(std::function<void()> work) { NetworkThread::Inner::post(home, std::move(work)); }

// add() returns true for the first callback of a batch, so one flush is posted however many
// follow: three sends and a receive completed in one turn give one flush with four tasks. Before
// start() or after detach() the task is dropped.
void Connection::Core::deliver(std::function<void()> task) {
    if (gate.add(std::move(task))) post([self = shared_from_this()] { self->gate.flush(self); });
}

void Connection::Core::detach() {
    StateHandler old; // released outside the locks
    // The gate has let go of its inner mutex when this lambda runs. setStateHandler() takes
    // `mutex` first and the gate's mutex second, so holding both here in the other order could
    // deadlock.
    gate.detach([&] {
        std::lock_guard lock(mutex);
        old = std::move(handler);
        handler = nullptr;
    });
}

// The state changes at once and the handler hears of it later, so state() may already be ahead of
// the change a handler is being told about.
void Connection::Core::setState(ConnectionState next, std::optional<NetworkError> error) {
    {
        std::lock_guard lock(mutex);
        state = next;
    }
    deliver([self = shared_from_this(), next, error] {
        StateHandler current;
        {
            std::lock_guard lock(self->mutex);
            // Looked up when the callback runs, so the latest handler gets the change; copied so
            // that it runs without the lock and may itself call state() or setStateHandler().
            current = self->handler;
        }
        if (current) current(next, error);
    });
}

void Connection::Core::begin() {
    // A cancel that ran before start() has left the phase closed, and nothing is dialled then.
    if (phase_ != Phase::idle) return;
    setState(ConnectionState::preparing, std::nullopt);
    if (accepted) {
        connected();
        return;
    }
    asio::error_code error;
    // Succeeds for a numeric address, which needs no lookup; an error here means the host is a
    // name.
    const auto address = asio::ip::make_address(target.host, error);
    const auto wanted = parameters.ipVersion;
    if (!error) {
        // A numeric address of the wrong family cannot be dialled: "::1" with v4 wanted ends with
        // EAFNOSUPPORT, in state waiting because fail() counts connecting as dialling.
        if ((wanted == IPVersion::v4 && !address.is_v4()) || (wanted == IPVersion::v6 && !address.is_v6())) {
            phase_ = Phase::connecting;
            fail(NetworkError::posix(EAFNOSUPPORT));
            return;
        }
        phase_ = Phase::connecting;
        // Wrapped as a result list of one, so numeric addresses and looked-up names share
        // connectTo().
        connectTo(asio::ip::tcp::resolver::results_type::create(asio::ip::tcp::endpoint(address, target.port),
                                                                target.host, std::to_string(target.port)));
        return;
    }
    phase_ = Phase::resolving;
    const auto protocol = wanted == IPVersion::v6 ? asio::ip::tcp::v6() : asio::ip::tcp::v4();
    auto handle = [self = shared_from_this()](const asio::error_code& failure, asio::ip::tcp::resolver::results_type results) {
        // A cancel during the lookup has closed the phase; its late answer must not start a dial.
        if (self->phase_ != Phase::resolving) return;
        if (failure || results.empty()) {
            // An empty list without an error counts as a missing name too, since there is nothing
            // to connect to.
            const bool missing = failure == asio::error::host_not_found || failure == asio::error::no_data ||
                                 failure == asio::error::host_not_found_try_again || results.empty();
            self->fail(NetworkError::dns(missing ? DNSStatus::noSuchRecord : DNSStatus::unknown));
            return;
        }
        self->phase_ = Phase::connecting;
        self->connectTo(std::move(results));
    };
    if (wanted == IPVersion::any) {
        // Without a protocol the list may mix IPv4 and IPv6, and async_connect tries the entries
        // in order. numeric_service keeps the port from being looked up as a service name.
        resolver_.async_resolve(target.host, std::to_string(target.port), asio::ip::tcp::resolver::numeric_service, handle);
    } else {
        resolver_.async_resolve(protocol, target.host, std::to_string(target.port), asio::ip::tcp::resolver::numeric_service,
                                handle);
    }
}

// Tries the addresses in turn until one connects. The time limit covers the whole list, not each
// address.
void Connection::Core::connectTo(asio::ip::tcp::resolver::results_type results) {
    if (const auto limit = parameters.tcp.connectionTimeout) {
        connectTimer_.expires_after(*limit);
        connectTimer_.async_wait([self = shared_from_this()](const asio::error_code& error) {
            // The phase is checked as well as the error, because a timer that has already expired
            // can no longer be cancelled when the connect finishes first.
            if (error || self->phase_ != Phase::connecting) return;
            self->timedOut_ = true;
            asio::error_code ignored;
            // Closing the socket is what ends async_connect, which then tries no further address.
            self->socket_.close(ignored);
        });
    }
    asio::async_connect(socket_, results, [self = shared_from_this()](const asio::error_code& error, const asio::ip::tcp::endpoint&) {
        self->connectTimer_.cancel();
        if (self->phase_ != Phase::connecting) return;
        if (error) {
            // After the timer's close the error says only that the operation was aborted;
            // timedOut_ turns it into ETIMEDOUT.
            self->fail(NetworkError::posix(self->timedOut_ ? ETIMEDOUT : error.value()));
            return;
        }
        self->connected();
    });
}

void Connection::Core::applySocketOptions() {
    const int fd = socket_.native_handle();
    const auto& tcp = parameters.tcp;
    // Results are ignored: these options tune the connection, and it works without them.
    const auto set = [fd](int level, int name, int value) { (void)::setsockopt(fd, level, name, &value, sizeof value); };
    set(IPPROTO_TCP, TCP_NODELAY, tcp.noDelay ? 1 : 0);
    if (tcp.keepAlive) {
        set(SOL_SOCKET, SO_KEEPALIVE, 1);
        // Zero leaves the system's default for that value in place, here and in the next two
        // lines.
        if (tcp.keepAliveIdle > 0) set(IPPROTO_TCP, TCP_KEEPIDLE, tcp.keepAliveIdle);
        if (tcp.keepAliveInterval > 0) set(IPPROTO_TCP, TCP_KEEPINTVL, tcp.keepAliveInterval);
        if (tcp.keepAliveCount > 0) set(IPPROTO_TCP, TCP_KEEPCNT, tcp.keepAliveCount);
    }
    // In milliseconds: how long sent data may go unacknowledged before the kernel gives the
    // connection up.
    if (tcp.dropTime) set(IPPROTO_TCP, TCP_USER_TIMEOUT, static_cast<int>(tcp.dropTime->count()));
    if (parameters.serviceClass == ServiceClass::interactiveVideo) {
        // The class number 34 sits above the two ECN bits: 34 << 2 = 136 = 0x88.
        constexpr int af41 = 0x88; // assured forwarding, class 4, low drop: interactive video
        asio::error_code error;
        const auto here = socket_.local_endpoint(error);
        if (!error && here.address().is_v6()) {
            set(IPPROTO_IPV6, IPV6_TCLASS, af41);
        } else {
            set(IPPROTO_IP, IP_TOS, af41);
        }
    }
}

// Dialled and accepted connections meet here once the TCP connection stands. Sets up the socket,
// records the endpoints, then goes to open or into the TLS handshake.
void Connection::Core::connected() {
    applySocketOptions();
    asio::error_code error;
    // The code below calls send, recv and OpenSSL on the descriptor directly. They must report
    // "would block" and not wait, since this thread also serves other connections.
    socket_.native_non_blocking(true, error);
    if (error) {
        fail(NetworkError::posix(error.value()));
        return;
    }
    {
        // The getters read these fields from any thread. An endpoint that cannot be read leaves
        // its field empty and does not fail the connection.
        std::lock_guard lock(mutex);
        asio::error_code ignored;
        const auto here = socket_.local_endpoint(ignored);
        if (!ignored) {
            local = toEndpoint(here);
            interface = interfaceHolding(local->host);
        }
        const auto there = socket_.remote_endpoint(ignored);
        if (!ignored) remote = toEndpoint(there);
    }
    if (!parameters.tls) {
        becomeReady();
        // Sends and receives queued before this point have had no turn yet; this starts them.
        pump();
        return;
    }
    const auto& tls = *parameters.tls;
    ssl_ = tls.context ? SSL_new(tls.context.get()) : nullptr;
    if (!ssl_ || SSL_set_fd(ssl_, socket_.native_handle()) != 1) {
        // Set before fail(), which would report waiting from the idle or connecting phase; from
        // handshaking it reports failed.
        phase_ = Phase::handshaking;
        fail(NetworkError::tls(TLSStatus::internalError));
        return;
    }
    // Partial writes let SSL_write_ex return after one record, so writes() can advance its offset.
    // The second mode lets a retried write come from another address, provided the bytes are the
    // same.
    SSL_set_mode(ssl_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // Fewer, larger socket reads than a header-then-body read per record; a larger buffer loses
    // more to moving partial records than it saves.
    SSL_set_read_ahead(ssl_, 1);
    SSL_set_default_read_buffer_len(ssl_, readAhead);
    if (tls.server) {
        SSL_set_accept_state(ssl_);
    } else {
        SSL_set_connect_state(ssl_);
        if (!tls.serverName.empty()) SSL_set_tlsext_host_name(ssl_, tls.serverName.c_str());
    }
    // Runs after the settings above and before the first handshake step, so it can still change
    // them.
    if (tls.configure) tls.configure(ssl_);
    phase_ = Phase::handshaking;
    if (accepted && handshakeLimit) {
        // A peer that opens and then stalls must not hold the connection (and its descriptor) for good.
        connectTimer_.expires_after(*handshakeLimit);
        // The dial's timer is free for this, as an accepted connection never dials. becomeReady()
        // cancels it.
        connectTimer_.async_wait([self = shared_from_this()](const asio::error_code& error) {
            if (error || self->phase_ != Phase::handshaking) return;
            Log::debug(Log::Tag::net, "handshake from " + self->target.text() + " took too long");
            self->fail(NetworkError::posix(ETIMEDOUT));
        });
    }
    pump();
}

// The metadata is stored before ready is announced, so a handler that sees ready can already read
// tlsMetadata().
void Connection::Core::becomeReady() {
    phase_ = Phase::open;
    connectTimer_.cancel();
    if (ssl_) {
        std::lock_guard lock(mutex);
        metadata = RemoteTLS::metadata(ssl_);
    }
    setState(ConnectionState::ready, std::nullopt);
}

void Connection::Core::pump() {
    // Released by its owner: the cancel is on its way; run no more checks or reads for nobody.
    if (gate.isDetached()) return;
    // The phase is tested anew before each step because the step before may change it: a finished
    // handshake goes on to writes and reads in the same turn, and a failed write skips the reads.
    if (phase_ == Phase::handshaking) handshake();
    if (phase_ == Phase::open) writes();
    if (phase_ == Phase::open) reads();
}

// SSL_get_error consults the thread's error queue, so it must run before the queue is cleared. The
// caller saves errno right after the failing call, as later calls may overwrite it.
NetworkError Connection::Core::lastFailure(int result, int savedErrno) {
    TLSStatus::Failure failure;
    failure.sslError = SSL_get_error(ssl_, result);
    failure.lastError = ERR_peek_last_error();
    failure.savedErrno = savedErrno;
    ERR_clear_error();
    return TLSStatus::classify(failure);
}

void Connection::Core::handshake() {
    // The error queue belongs to the thread, and so is shared by its connections. A leftover entry
    // would make SSL_get_error misjudge this call.
    ERR_clear_error();
    errno = 0;
    const int result = SSL_do_handshake(ssl_);
    const int savedErrno = errno;
    if (result == 1) {
        becomeReady();
        return;
    }
    const int kind = SSL_get_error(ssl_, result);
    // TLS may need either direction at any step, so the wait follows what OpenSSL asks for.
    if (kind == SSL_ERROR_WANT_READ) return arm(true);
    if (kind == SSL_ERROR_WANT_WRITE) return arm(false);
    fail(lastFailure(result, savedErrno));
}

// Keeps at most one wait per direction. The wait moves no data; it brings control back to pump(),
// which tries the reads and writes itself.
void Connection::Core::arm(bool forRead) {
    bool& armed = forRead ? readArmed_ : writeArmed_;
    if (armed) return;
    armed = true;
    socket_.async_wait(forRead ? asio::socket_base::wait_read : asio::socket_base::wait_write,
                       [self = shared_from_this(), forRead](const asio::error_code& error) {
                           (forRead ? self->readArmed_ : self->writeArmed_) = false;
                           // Other errors still reach pump(): the read or write that follows meets
                           // the real failure and reports it.
                           if (error == asio::error::operation_aborted || self->phase_ == Phase::closed) return;
                           self->pump();
                       });
}

// A peer that refuses us sends its alert and closes; when our write meets the closed socket first,
// the alert may still be waiting to be read, and it says more than the reset.
NetworkError Connection::Core::probeForAlert(NetworkError fallback) {
    // Only TLS failures that say no more than "the connection closed" are worth a second look.
    if (!ssl_ || fallback.domain != NetworkError::Domain::tls ||
        (fallback.code != TLSStatus::closedAbort && fallback.code != TLSStatus::closedNoNotify)) {
        return fallback;
    }
    std::array<std::uint8_t, 256> scratch{};
    std::size_t count = 0;
    ERR_clear_error();
    errno = 0;
    const int result = SSL_read_ex(ssl_, scratch.data(), scratch.size(), &count);
    const int savedErrno = errno;
    // Application data says nothing about why the write failed, so the first error stands.
    if (result == 1) return fallback;
    const auto found = lastFailure(result, savedErrno);
    // The four general codes are no better than the fallback; a more specific one replaces it.
    const bool alert = found.domain == NetworkError::Domain::tls && found.code != TLSStatus::closedAbort &&
                       found.code != TLSStatus::closedNoNotify && found.code != TLSStatus::protocolError &&
                       found.code != TLSStatus::internalError;
    return alert ? found : fallback;
}

void Connection::Core::writes() {
    // Waiting for room in the socket already: trying now would only fail again.
    if (writeArmed_) return;
    while (phase_ == Phase::open && !sends_.empty()) {
        auto& send = sends_.front();
        // A send completes once the socket has taken its last byte, not when the peer has it. An
        // empty send completes here without a write, after the sends queued before it.
        if (send.offset >= send.data.size()) {
            if (send.completion) deliver([completion = std::move(send.completion)] { completion(std::nullopt); });
            sends_.pop_front();
            continue;
        }
        const auto* data = send.data.data() + send.offset;
        const std::size_t length = send.data.size() - send.offset;
        if (ssl_) {
            std::size_t written = 0;
            ERR_clear_error();
            errno = 0;
            const int result = SSL_write_ex(ssl_, data, length, &written);
            const int savedErrno = errno;
            if (result == 1) {
                // With TLS, 40 KiB goes out as records of 16, 16 and 8 KiB: the offset reaches
                // 16384, 32768 and 40960, and the next round completes the send. `unwritten`
                // counts payload, without TLS overhead.
                send.offset += written;
                unwritten -= written;
                continue;
            }
            const int kind = SSL_get_error(ssl_, result);
            if (kind == SSL_ERROR_WANT_WRITE) return arm(false);
            // The front send stays queued with its offset unchanged, so the retry offers the same
            // bytes, as OpenSSL requires.
            if (kind == SSL_ERROR_WANT_READ) return arm(true);
            fail(probeForAlert(lastFailure(result, savedErrno)));
            return;
        }
        const ssize_t written = ::send(socket_.native_handle(), data, length, MSG_NOSIGNAL);
        if (written >= 0) {
            send.offset += static_cast<std::size_t>(written);
            unwritten -= static_cast<std::size_t>(written);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return arm(false);
        fail(NetworkError::posix(errno));
        return;
    }
}

// The outcome `read` with a count of 0 means the peer has ended its side, noted in peerClosed_.
// `blocked` means a wait is armed; `failed` means fail() has already run.
Connection::Core::ReadOutcome Connection::Core::readSome(std::uint8_t* buffer, std::size_t capacity, std::size_t& count) {
    count = 0;
    if (ssl_) {
        ERR_clear_error();
        errno = 0;
        const int result = SSL_read_ex(ssl_, buffer, capacity, &count);
        const int savedErrno = errno;
        if (result == 1) return ReadOutcome::read;
        const int kind = SSL_get_error(ssl_, result);
        if (kind == SSL_ERROR_WANT_READ || kind == SSL_ERROR_WANT_WRITE) {
            arm(kind == SSL_ERROR_WANT_READ);
            return ReadOutcome::blocked;
        }
        // The peer's close_notify, the orderly end of its data. The phase stays open, so queued
        // sends can still go out.
        if (kind == SSL_ERROR_ZERO_RETURN) {
            peerClosed_ = true;
            return ReadOutcome::read;
        }
        fail(lastFailure(result, savedErrno));
        return ReadOutcome::failed;
    }
    for (;;) {
        const ssize_t got = ::recv(socket_.native_handle(), buffer, capacity, 0);
        if (got > 0) {
            count = static_cast<std::size_t>(got);
            return ReadOutcome::read;
        }
        if (got == 0) {
            peerClosed_ = true;
            return ReadOutcome::read;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            arm(true);
            return ReadOutcome::blocked;
        }
        fail(NetworkError::posix(errno));
        return ReadOutcome::failed;
    }
}

// The read buffer is kept for the connection's life and never zero-filled: reads land in it and
// each completion takes an exact-size copy of its bytes, so no buffer is given away, reserved
// again or cleared per read.
Bytes Connection::Core::take(std::size_t count) {
    const auto* from = inbox_.get() + inboxStart_;
    Bytes out(from, from + count);
    inboxStart_ += count;
    // Rewinding an emptied buffer lets the next read start at the front with nothing to move.
    if (inboxStart_ == inboxEnd_) inboxStart_ = inboxEnd_ = 0;
    return out;
}

// Returns space for `wanted` bytes behind the held ones: at the tail if it fits, else by moving
// the held bytes to the front, else in a larger buffer. The pointer holds until the next call or
// finishPending().
std::uint8_t* Connection::Core::roomFor(std::size_t wanted) {
    if (inboxCapacity_ - inboxEnd_ >= wanted) return inbox_.get() + inboxEnd_;
    const std::size_t held = inboxEnd_ - inboxStart_;
    if (inboxCapacity_ - held >= wanted) {
        // With 1040 KiB capacity, start at 500 and end at 1030, 16 KiB does not fit the last 10,
        // but 530 held leaves 510 free. The ranges may overlap, hence memmove.
        std::memmove(inbox_.get(), inbox_.get() + inboxStart_, held);
    } else {
        // The first buffer is 1040 KiB, enough for all reading ahead; it grows when a receive's
        // maximum calls for more.
        const std::size_t capacity = std::max({held + wanted, inboxCapacity_ * 2, bufferAhead + tlsRecordLimit});
        auto larger = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
        if (held) std::memcpy(larger.get(), inbox_.get() + inboxStart_, held);
        inbox_ = std::move(larger);
        inboxCapacity_ = capacity;
    }
    inboxStart_ = 0;
    inboxEnd_ = held;
    return inbox_.get() + inboxEnd_;
}

// Needs a waiting receive. After the peer's close it may hand over less than the minimum, even
// nothing.
void Connection::Core::deliverFront() {
    auto& receive = receives_.front();
    const std::size_t count = std::min(inboxEnd_ - inboxStart_, receive.maximum);
    Bytes data = take(count);
    // Set with the last bytes: 10 left after the close and a maximum of 4 give 4, 4, then 2 with
    // `complete`. A receive after that gets no bytes and `complete` again.
    const bool complete = peerClosed_ && inboxEnd_ == inboxStart_;
    deliver([completion = std::move(receive.completion), data = std::move(data), complete]() mutable {
        completion(std::move(data), complete, std::nullopt);
    });
    receives_.pop_front();
}

// Reads what the socket has, up to the front receive's maximum, before completing it: one
// completion per burst rather than one per TLS record. Between receives it keeps reading into
// the buffer (up to bufferAhead), so the time a completion takes to come back is not lost.
void Connection::Core::reads() {
    while (phase_ == Phase::open) {
        const std::size_t available = inboxEnd_ - inboxStart_;
        std::size_t maximum = bufferAhead;
        if (!receives_.empty()) {
            maximum = receives_.front().maximum;
            if (peerClosed_ || available >= maximum) {
                deliverFront();
                continue;
            }
        } else if (peerClosed_ || available >= bufferAhead) {
            // Returns without arming a wait; the next receive's enqueueReceive() starts the
            // reading again.
            return;
        }
        // Waiting for the socket to become readable, with nothing held by TLS: no read can succeed.
        if (readArmed_ && !(ssl_ && SSL_has_pending(ssl_))) {
            // Too little for the front receive: it stays queued, and the armed wait brings pump()
            // back here.
            if (receives_.empty() || available < receives_.front().minimum) return;
            deliverFront();
            continue;
        }
        // A TLS read gives at most one record.
        const std::size_t room = std::min(maximum - available, ssl_ ? tlsRecordLimit : readChunk);
        std::size_t count = 0;
        // `room` never exceeds what the maximum still allows: 90000 held of 100000 asks for 10000,
        // not a whole record. `count` stays 0 unless bytes came, so adding it is right for each
        // outcome.
        const auto outcome = readSome(roomFor(room), room, count);
        inboxEnd_ += count;
        // fail() has already emptied the buffer and answered the waiting receives.
        if (outcome == ReadOutcome::failed) return;
        if (outcome == ReadOutcome::read) continue;
        // Blocked: the read wait is armed.
        if (receives_.empty() || available < receives_.front().minimum) return;
        // The socket is empty for now and the minimum is met. Three 16 KiB records that arrived
        // together go out as one 48 KiB completion if the maximum allows.
        deliverFront();
    }
}

void Connection::Core::enqueueSend(Bytes data, SendCompletion completion) {
    if (phase_ == Phase::closed) {
        // send() counted these bytes when it was called; they will not be written, so they are
        // taken off again.
        unwritten -= data.size();
        if (completion) {
            const auto error = ended_.value_or(NetworkError::posix(ECANCELED));
            deliver([completion = std::move(completion), error] { completion(error); });
        }
        return;
    }
    sends_.push_back({std::move(data), 0, std::move(completion)});
    // Before open the entry just waits; connected() or the end of the handshake starts the queue.
    if (phase_ == Phase::open) pump();
}

void Connection::Core::enqueueReceive(std::size_t minimum, std::size_t maximum, ReceiveCompletion completion) {
    if (!completion) return;
    // At least one byte and a maximum no smaller than the minimum: (0, 0) becomes (1, 1). A
    // maximum of 0 would complete at once with no data.
    minimum = std::max<std::size_t>(minimum, 1);
    maximum = std::max(maximum, minimum);
    if (phase_ == Phase::closed) {
        const auto error = ended_.value_or(NetworkError::posix(ECANCELED));
        deliver([completion = std::move(completion), error] { completion({}, false, error); });
        return;
    }
    receives_.push_back({minimum, maximum, std::move(completion)});
    if (phase_ == Phase::open) pump();
}

// Answers what is still queued with the error, sends first, and drops bytes that were read but not
// yet asked for.
void Connection::Core::finishPending(const NetworkError& error) {
    for (auto& send : sends_) {
        // Only the unsent rest is still counted: 100 bytes with 60 written take off 40.
        unwritten -= send.data.size() - send.offset;
        if (send.completion) deliver([completion = std::move(send.completion), error] { completion(error); });
    }
    for (auto& receive : receives_) {
        deliver([completion = std::move(receive.completion), error] { completion({}, false, error); });
    }
    sends_.clear();
    receives_.clear();
    inbox_.reset();
    inboxCapacity_ = inboxStart_ = inboxEnd_ = 0;
}

void Connection::Core::fail(NetworkError error) {
    // The first failure wins; a later one would answer the queues and report a state a second
    // time.
    if (phase_ == Phase::closed) return;
    // Must be read before the phase changes. A failed dial ends as waiting; a failure after that
    // ends as failed.
    const bool dialling = phase_ == Phase::idle || phase_ == Phase::resolving || phase_ == Phase::connecting;
    // Closed before the transport goes, so that handlers the closing wakes find nothing to do.
    phase_ = Phase::closed;
    ended_ = error;
    Log::debug(Log::Tag::net, "connection " + std::string(accepted ? "from " : "to ") + target.text() +
                                  " failed: " + error.description());
    closeTransport();
    // Pending completions are queued ahead of the state change, so the owner sees them first.
    finishPending(error);
    setState(dialling ? ConnectionState::waiting : ConnectionState::failed, error);
}

void Connection::Core::cancelNow() {
    // A flag apart from the phase: a connection that has already failed still reports cancelled
    // once, without closing its transport again.
    if (cancelled_) return;
    cancelled_ = true;
    if (phase_ != Phase::closed) {
        if (phase_ == Phase::open && ssl_) {
            ERR_clear_error();
            (void)SSL_shutdown(ssl_); // best effort: close_notify if the socket takes it now
            ERR_clear_error();
        }
        phase_ = Phase::closed;
        ended_ = NetworkError::posix(ECANCELED);
        closeTransport();
        finishPending(*ended_);
    }
    setState(ConnectionState::cancelled, std::nullopt);
}

// Closing with unread bytes in the socket makes the kernel send a reset, which can overtake our
// last alert or close_notify; so the write side is shut first and the rest drained for a moment.
void Connection::Core::closeTransport() {
    asio::error_code ignored;
    resolver_.cancel();
    connectTimer_.cancel();
    if (!socket_.is_open()) return;
    socket_.remote_endpoint(ignored);
    // No peer means the dial has not finished, so there is nothing to drain; closing now also ends
    // a connect under way.
    if (ignored) {
        socket_.close(ignored);
        return;
    }
    (void)::shutdown(socket_.native_handle(), SHUT_WR);
    lingerTimer_.expires_after(lingerLimit);
    // Bounds the drain when the peer keeps sending or never closes. The handlers hold the core, so
    // it can outlive its Connection by about this long.
    lingerTimer_.async_wait([self = shared_from_this()](const asio::error_code& error) {
        if (error) return;
        asio::error_code ignored;
        self->socket_.close(ignored);
    });
    drain();
}

void Connection::Core::drain() {
    socket_.async_read_some(asio::buffer(discard_), [self = shared_from_this()](const asio::error_code& error, std::size_t) {
        // The peer's end of stream arrives as an error as well, so this is also the normal way
        // out.
        if (error) {
            self->lingerTimer_.cancel();
            asio::error_code ignored;
            self->socket_.close(ignored);
            return;
        }
        self->drain();
    });
}

// MARK: Connection

Connection::Connection(std::shared_ptr<Core> core) : core_(std::move(core)) {}

// Nothing is dialled until start(); a null thread means the shared one.
std::shared_ptr<Connection> Connection::make(Endpoint remote, ConnectionParameters parameters,
                                             std::shared_ptr<NetworkThread> thread) {
    if (!thread) thread = NetworkThread::shared();
    auto core = std::make_shared<Core>(thread->inner(), std::move(remote), std::move(parameters));
    return std::make_shared<Connection>(std::move(core));
}

Connection::~Connection() {
    // Detaching comes first: it waits for a running callback and drops the rest, so none runs once
    // the destructor returns. The socket is then closed on its own thread, with the core kept
    // alive by the capture.
    core_->detach();
    core_->post([core = core_] { core->cancelNow(); });
}

void Connection::setStateHandler(StateHandler handler) {
    std::lock_guard lock(core_->mutex);
    // After detaching, a stored handler would never run and would only keep alive whatever it
    // holds.
    if (!core_->gate.isDetached()) core_->handler = std::move(handler);
}

void Connection::start(Scheduler& queue) {
    // The gate opens once, so a second start() does nothing.
    if (!core_->gate.open(queue)) return;
    core_->post([core = core_] { core->begin(); });
}

void Connection::send(Bytes data, SendCompletion completion) {
    // Counted on the calling thread, so bytesToWrite() includes the data as soon as send()
    // returns.
    core_->unwritten += data.size();
    core_->post([core = core_, data = std::move(data), completion = std::move(completion)]() mutable {
        core->enqueueSend(std::move(data), std::move(completion));
    });
}

void Connection::receive(std::size_t minimum, std::size_t maximum, ReceiveCompletion completion) {
    core_->post([core = core_, minimum, maximum, completion = std::move(completion)]() mutable {
        core->enqueueReceive(minimum, maximum, std::move(completion));
    });
}

void Connection::cancel() {
    // Takes effect later, on the network thread: pending completions get ECANCELED, then the
    // handler gets cancelled.
    core_->post([core = core_] { core->cancelNow(); });
}

ConnectionState Connection::state() const {
    std::lock_guard lock(core_->mutex);
    return core_->state;
}

std::size_t Connection::bytesToWrite() const { return core_->unwritten.load(); }

// Needs no lock, because target is set at construction and only read afterwards. The reference
// lasts as long as the Connection holds its core.
const Endpoint& Connection::endpoint() const { return core_->target; }

// Empty until the handshake is done, and for a connection without TLS.
std::optional<TLSMetadata> Connection::tlsMetadata() const {
    std::lock_guard lock(core_->mutex);
    return core_->metadata;
}

std::optional<Endpoint> Connection::localEndpoint() const {
    std::lock_guard lock(core_->mutex);
    return core_->local;
}

std::optional<Endpoint> Connection::remoteEndpoint() const {
    std::lock_guard lock(core_->mutex);
    return core_->remote;
}

// Found from the local address when the connection was made; empty before that or when no
// interface held the address.
std::optional<NetworkInterface> Connection::networkInterface() const {
    std::lock_guard lock(core_->mutex);
    return core_->interface;
}

} // namespace tovi::net
