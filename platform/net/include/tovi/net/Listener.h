#pragma once

// Accepts TCP connections on a local address and hands each to the caller as a Connection in
// setup; the caller sets its state handler and starts it (which runs the TLS server handshake
// when the parameters carry TLS), or drops it to close it. Host side: the reference host, the
// screen-mirror listener (with its own pre-shared-key TLS context).
//
//   auto listener = net::Listener::make({"127.0.0.1", 0}, RemoteTLS::parameters(*serverTLS, tcp, false));
//   listener->setNewConnectionHandler([&](std::shared_ptr<net::Connection> c) { c->start(hostQueue); … });
//   listener->setStateHandler([&](net::ListenerState s, const std::optional<NetworkError>&) { … });
//   listener->start(hostQueue);   // ready once bound; port() then names the port
//
// Every method may be called from any thread; callbacks run on the Scheduler given to start(),
// which is kept until the Listener goes when a shared_ptr owns it, and must outlive it otherwise. No callback runs after the last reference is released (as
// for Connection, releasing it elsewhere waits for a callback that is running).
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "tovi/identity/ConnectionParameters.h"
#include "tovi/identity/NetworkError.h"
#include "tovi/core/Scheduler.h"
#include "tovi/net/Connection.h"
#include "tovi/net/Endpoint.h"
#include "tovi/net/NetworkThread.h"

namespace tovi::net {

enum class ListenerState { setup, ready, failed, cancelled };

class Listener {
public:
    using StateHandler = std::function<void(ListenerState, const std::optional<NetworkError>&)>;
    using NewConnectionHandler = std::function<void(std::shared_ptr<Connection>)>;

    // `local.port` 0 picks a free port. The accepted connections run on the same thread.
    static std::shared_ptr<Listener> make(Endpoint local, ConnectionParameters parameters,
                                          std::shared_ptr<NetworkThread> thread = NetworkThread::shared());
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    void setStateHandler(StateHandler handler);
    void setNewConnectionHandler(NewConnectionHandler handler);
    // How long an accepted connection's server handshake may take before it fails with ETIMEDOUT
    // (nullopt: no limit). Applies to connections accepted afterwards.
    static constexpr std::chrono::milliseconds defaultHandshakeTimeout{10'000};
    void setHandshakeTimeout(std::optional<std::chrono::milliseconds> limit);
    void start(Scheduler& queue);
    void cancel();

    ListenerState state() const;
    std::uint16_t port() const; // 0 until ready

    struct Core;
    explicit Listener(std::shared_ptr<Core> core);

private:
    std::shared_ptr<Core> core_;
};

} // namespace tovi::net
