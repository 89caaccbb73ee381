/*
 * Accepts TCP connections on the network thread and hands them to the owner's handlers through a
 * callback gate. The public methods change shared fields under the mutex or post work, and the
 * acceptor and retry timer are touched only by that posted work. Starting opens the gate and then
 * the acceptor, after which each finished accept arms the next one. State changes and new
 * connections take the same route through the gate, and the handler is looked up only when its
 * task runs.
 */
#include "tovi/net/Listener.h"

#include <cerrno>

#include "ConnectionCore.h"
#include "NetworkThreadInner.h"
#include "tovi/core/Log.h"

namespace tovi::net {

struct Listener::Core : std::enable_shared_from_this<Listener::Core> {
    Core(const std::shared_ptr<NetworkThread::Inner>& thread, Endpoint where, ConnectionParameters options)
        : home(thread), io(thread->io), local(std::move(where)), parameters(std::move(options)), acceptor(io), retry(io) {}

    void deliver(std::function<void()> task) {
        // A flush is posted only when the gate asks for one by returning true.
        if (gate.add(std::move(task))) post([self = shared_from_this()] { self->gate.flush(self); });
    }

    void setState(ListenerState next, std::optional<NetworkError> error) {
        {
            std::lock_guard lock(mutex);
            // Cancelled is final, so a late ready or failed cannot replace it, and repeating the
            // current state calls no handler.
            if (state == ListenerState::cancelled || state == next) return;
            state = next;
        }
        deliver([self = shared_from_this(), next, error] {
            StateHandler current;
            {
                // The handler is copied under the lock but called outside it, because it may call
                // state() or setStateHandler(), which take the same non-recursive mutex.
                std::lock_guard lock(self->mutex);
                current = self->stateHandler;
            }
            if (current) current(next, error);
        });
    }

    void begin() {
        asio::error_code error;
        // Only literal addresses are parsed, with no name lookup, so a host such as localhost ends
        // in EADDRNOTAVAIL. An empty host means the IPv6 wildcard.
        const auto address = asio::ip::make_address(local.host.empty() ? "::" : local.host, error);
        if (error) return failWith(EADDRNOTAVAIL);
        const asio::ip::tcp::endpoint endpoint(address, local.port);
        acceptor.open(endpoint.protocol(), error);
        // The option must be set before bind to have effect there. Each step runs only if those
        // before it succeeded, so the first error is the one reported.
        if (!error) acceptor.set_option(asio::socket_base::reuse_address(true), error);
        if (!error) acceptor.bind(endpoint, error);
        if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
        if (error) return failWith(error.value());
        {
            std::lock_guard lock(mutex);
            // Read back from the socket because a requested port of 0 makes the system choose one.
            // It is stored before the ready state is announced, so a ready handler can already
            // call port().
            port = acceptor.local_endpoint(error).port();
        }
        setState(ListenerState::ready, std::nullopt);
        accept();
    }

    void failWith(int error) {
        Log::warning(Log::Tag::net, "cannot listen on " + local.text() + ": " + NetworkError::posix(error).description());
        asio::error_code ignored;
        acceptor.close(ignored);
        setState(ListenerState::failed, NetworkError::posix(error));
    }

    // Keeps one accept pending at a time. The callback holds a reference to the core, and the
    // chain ends once the acceptor is closed.
    void accept() {
        acceptor.async_accept([self = shared_from_this()](const asio::error_code& error, asio::ip::tcp::socket socket) {
            if (!self->acceptor.is_open()) return;
            if (error) {
                if (error == asio::error::operation_aborted) return;
                // Out of descriptors and the like: try again shortly instead of spinning.
                Log::warning(Log::Tag::net, "accepting on " + self->local.text() + " failed: " + error.message());
                self->retry.expires_after(std::chrono::milliseconds(100));
                self->retry.async_wait([self](const asio::error_code& waited) {
                    // The open check covers a timer that had already expired, with its callback
                    // queued, when cancelNow() closed the acceptor; cancelling the timer no longer
                    // affects that callback.
                    if (!waited && self->acceptor.is_open()) self->accept();
                });
                return;
            }
            asio::error_code ignored;
            // A peer that has already gone makes this fail, and the connection then carries a
            // default endpoint instead of stopping the accept chain.
            const auto peer = socket.remote_endpoint(ignored);
            Endpoint from{peer.address().to_string(), peer.port()};
            std::optional<std::chrono::milliseconds> limit;
            {
                std::lock_guard lock(self->mutex);
                // Read for each connection, so a changed limit applies to those accepted
                // afterwards.
                limit = self->handshakeLimit;
            }
            auto core = std::make_shared<Connection::Core>(self->home.lock(), std::move(socket), std::move(from),
                                                           self->parameters, limit);
            auto connection = std::make_shared<Connection>(std::move(core));
            self->deliver([self, connection] {
                NewConnectionHandler current;
                {
                    std::lock_guard lock(self->mutex);
                    current = self->newConnection;
                }
                // With no handler set, the connection is let go together with this task.
                if (current) current(connection);
            });
            self->accept();
        });
    }

    // May run twice, once for cancel() and once for the destructor. The second run finds the
    // acceptor closed and the state already cancelled, so nothing more is announced.
    void cancelNow() {
        asio::error_code ignored;
        acceptor.close(ignored);
        retry.cancel();
        setState(ListenerState::cancelled, std::nullopt);
    }

    void post(std::function<void()> work) { NetworkThread::Inner::post(home, std::move(work)); }

    const std::weak_ptr<NetworkThread::Inner> home;
    asio::io_context& io;
    const Endpoint local;
    const ConnectionParameters parameters;
    asio::ip::tcp::acceptor acceptor;
    asio::steady_timer retry;

    CallbackGate gate;
    mutable std::mutex mutex;
    StateHandler stateHandler;
    NewConnectionHandler newConnection;
    ListenerState state = ListenerState::setup;
    std::uint16_t port = 0;
    std::optional<std::chrono::milliseconds> handshakeLimit = defaultHandshakeTimeout;
};

Listener::Listener(std::shared_ptr<Core> core) : core_(std::move(core)) {}

std::shared_ptr<Listener> Listener::make(Endpoint local, ConnectionParameters parameters, std::shared_ptr<NetworkThread> thread) {
    if (!thread) thread = NetworkThread::shared();
    // An accepted connection takes the server side of the handshake, whatever the caller had set.
    if (parameters.tls) parameters.tls->server = true;
    auto core = std::make_shared<Core>(thread->inner(), std::move(local), std::move(parameters));
    return std::make_shared<Listener>(std::move(core));
}

Listener::~Listener() {
    StateHandler oldState; // released outside the locks
    NewConnectionHandler oldNew;
    core_->gate.detach([&] {
        std::lock_guard lock(core_->mutex);
        oldState = std::move(core_->stateHandler);
        oldNew = std::move(core_->newConnection);
        // A moved-from std::function has an unspecified value, so it is emptied explicitly for
        // tasks that test it.
        core_->stateHandler = nullptr;
        core_->newConnection = nullptr;
    });
    // The captured pointer keeps the core alive until its acceptor has been closed on the network
    // thread.
    core_->post([core = core_] { core->cancelNow(); });
}

void Listener::setStateHandler(StateHandler handler) {
    std::lock_guard lock(core_->mutex);
    // Checked under the mutex that the destructor holds while clearing the handlers, so a late
    // call cannot put one back.
    if (!core_->gate.isDetached()) core_->stateHandler = std::move(handler);
}

void Listener::setNewConnectionHandler(NewConnectionHandler handler) {
    std::lock_guard lock(core_->mutex);
    if (!core_->gate.isDetached()) core_->newConnection = std::move(handler);
}

void Listener::setHandshakeTimeout(std::optional<std::chrono::milliseconds> limit) {
    std::lock_guard lock(core_->mutex);
    core_->handshakeLimit = limit;
}

void Listener::start(Scheduler& queue) {
    if (!core_->gate.open(queue)) return;
    core_->post([core = core_] { core->begin(); });
}

// Returns before the work is done, so state() may still give the earlier state for a moment.
void Listener::cancel() {
    core_->post([core = core_] { core->cancelNow(); });
}

ListenerState Listener::state() const {
    std::lock_guard lock(core_->mutex);
    return core_->state;
}

// Gives 0 until the acceptor is bound, then the actual port, which is kept after cancellation.
std::uint16_t Listener::port() const {
    std::lock_guard lock(core_->mutex);
    return core_->port;
}

} // namespace tovi::net
