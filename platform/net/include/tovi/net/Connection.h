#pragma once

// A TCP connection, optionally wrapped in TLS, for everything networked in the app: sessions,
// dialers, the pairing exchange and the file channel on the device, and the connections a
// Listener accepts on the host side.
//
//   auto tls = RemoteTLS::options(identity.tls(), RemoteTLS::Role::client(RemoteTLS::sessionALPN), pinCheck);
//   auto connection = net::Connection::make({"192.0.2.7", 7455}, RemoteTLS::parameters(*tls, true));
//   connection->setStateHandler([](net::ConnectionState state, const std::optional<NetworkError>& error) { … });
//   connection->send(hello);                  // may be queued before the connection is ready
//   connection->start(sessionQueue);          // every callback runs on sessionQueue
//   connection->receive(14, 14, [](Bytes header, bool complete, const std::optional<NetworkError>& error) { … });
//
// States: setup (made, not started) → preparing (looking up, connecting, handshaking) → ready.
// A dial that cannot reach the peer (refused, unreachable, time-out, unknown name) goes to
// waiting with its error and stays there until cancelled; the layer does not retry by itself.
// A TLS handshake that fails, and any error after ready, go to failed with the error. cancel()
// goes to cancelled. Each state is reported once, in order, on the connection's Scheduler.
//
// TLS errors carry the statuses of TLSStatus.h. In TLS 1.3 the client finishes its handshake
// before the server has judged the client's certificate, so a server's refusal of our
// certificate (-9825 or -9829) arrives after ready: the connection reads it, goes to failed with
// that status, and the first receive completes with it.
//
// Sends go out in the order they were made; each completion runs once its bytes were handed to
// the socket, or with the error that ended the connection. Receives are served in order too.
// Once ready, the connection keeps up to 1 MiB read ahead of its receives, so a bulk reader
// loses no time between one receive's completion and the next receive.
// A connection that is cancelled, fails or waits completes its pending sends and receives with
// its error (cancel: POSIX ECANCELED).
//
// Every method may be called from any thread. No callback runs after the last reference to the
// Connection is released: releasing it on another thread while one of its callbacks runs waits
// for that callback to return (so do not release it while holding a lock its callbacks take).
// A Scheduler given to start() that is owned by a shared_ptr (a session's network queue) is kept
// until the Connection goes, so a callback still on its way when its owner let the queue go (a
// session torn down while something still holds the connection) reaches a live queue; any other
// Scheduler must outlive the Connection.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "tovi/core/Bytes.h"
#include "tovi/identity/ConnectionParameters.h"
#include "tovi/identity/NetworkError.h"
#include "tovi/core/Scheduler.h"
#include "tovi/net/Endpoint.h"
#include "tovi/net/NetworkThread.h"

namespace tovi::net {

enum class ConnectionState { setup, preparing, ready, waiting, failed, cancelled };

class Connection {
public:
    using StateHandler = std::function<void(ConnectionState, const std::optional<NetworkError>&)>;
    using SendCompletion = std::function<void(const std::optional<NetworkError>&)>;
    // `isComplete`: the peer closed its side cleanly and nothing follows these bytes.
    using ReceiveCompletion = std::function<void(Bytes data, bool isComplete, const std::optional<NetworkError>&)>;

    // A connection to `remote`, in setup until start().
    static std::shared_ptr<Connection> make(Endpoint remote, ConnectionParameters parameters,
                                            std::shared_ptr<NetworkThread> thread = NetworkThread::shared());
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // May be replaced or cleared (nullptr) at any time; the new handler sees only later states.
    void setStateHandler(StateHandler handler);
    // Dials (or, for an accepted connection, runs the server handshake). Once; later calls do nothing.
    void start(Scheduler& queue);
    void send(Bytes data, SendCompletion completion = {});
    // Completes with at least `minimum` (0 counts as 1) and at most `maximum` bytes, or fewer
    // when the peer closed (`isComplete`), or with an error.
    void receive(std::size_t minimum, std::size_t maximum, ReceiveCompletion completion);
    // Closes (with close_notify when TLS is up) and reports cancelled. Idempotent.
    void cancel();

    ConnectionState state() const;
    // Bytes handed to send() that have not reached the socket yet. A sender that answers its peer
    // checks this and stops answering while it is over its bound, so a peer that sends but never
    // reads cannot make us buffer without end.
    std::size_t bytesToWrite() const;
    const Endpoint& endpoint() const; // what was dialled, or the peer of an accepted connection
    // Known once ready.
    std::optional<TLSMetadata> tlsMetadata() const;
    std::optional<Endpoint> localEndpoint() const;
    std::optional<Endpoint> remoteEndpoint() const;
    std::optional<NetworkInterface> networkInterface() const;

    struct Core;
    explicit Connection(std::shared_ptr<Core> core);

private:
    std::shared_ptr<Core> core_;
};

} // namespace tovi::net
