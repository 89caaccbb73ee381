#pragma once

// The shared state of one connection. Socket, TLS and queues belong to the network thread; the
// fields under `mutex` are what other threads read and what decides whether callbacks still run.
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>

#include <asio.hpp>

#include "CallbackGate.h"
#include "NetworkThreadInner.h"
#include "tovi/net/Connection.h"

namespace tovi::net {

struct Connection::Core : std::enable_shared_from_this<Connection::Core> {
    Core(const std::shared_ptr<NetworkThread::Inner>& home, Endpoint target, ConnectionParameters parameters);
    // An accepted connection; its server handshake (if any) runs on start() and fails with
    // ETIMEDOUT when not done within `handshakeLimit`.
    Core(const std::shared_ptr<NetworkThread::Inner>& home, asio::ip::tcp::socket accepted, Endpoint peer,
         ConnectionParameters parameters, std::optional<std::chrono::milliseconds> handshakeLimit);
    ~Core();

    // Any thread.
    void post(std::function<void()> work);
    void deliver(std::function<void()> task);
    void detach();

    // Network thread.
    void begin();
    void enqueueSend(Bytes data, SendCompletion completion);
    void enqueueReceive(std::size_t minimum, std::size_t maximum, ReceiveCompletion completion);
    void cancelNow();

    const std::weak_ptr<NetworkThread::Inner> home;
    asio::io_context& io;
    const Endpoint target;
    const ConnectionParameters parameters;
    const bool accepted;
    const std::optional<std::chrono::milliseconds> handshakeLimit;
    // Bytes handed to send() and not yet written to the socket; any thread.
    std::atomic<std::size_t> unwritten{0};

    CallbackGate gate;
    mutable std::mutex mutex;
    StateHandler handler;
    ConnectionState state = ConnectionState::setup;
    std::optional<TLSMetadata> metadata;
    std::optional<Endpoint> local;
    std::optional<Endpoint> remote;
    std::optional<NetworkInterface> interface;

private:
    enum class Phase { idle, resolving, connecting, handshaking, open, closed };
    struct PendingSend {
        Bytes data;
        std::size_t offset = 0;
        SendCompletion completion;
    };
    struct PendingReceive {
        std::size_t minimum = 1;
        std::size_t maximum = 1;
        ReceiveCompletion completion;
    };

    void setState(ConnectionState next, std::optional<NetworkError> error);
    void connectTo(asio::ip::tcp::resolver::results_type results);
    void connected();
    void applySocketOptions();
    void becomeReady();
    void pump();
    void handshake();
    void writes();
    void reads();
    enum class ReadOutcome { read, blocked, failed };
    ReadOutcome readSome(std::uint8_t* buffer, std::size_t capacity, std::size_t& count);
    void deliverFront();
    NetworkError lastFailure(int result, int savedErrno);
    NetworkError probeForAlert(NetworkError fallback);
    void arm(bool forRead);
    void fail(NetworkError error);
    void finishPending(const NetworkError& error);
    void closeTransport();
    void drain();
    Bytes take(std::size_t count);

    asio::ip::tcp::socket socket_;
    asio::ip::tcp::resolver resolver_;
    asio::steady_timer connectTimer_;
    asio::steady_timer lingerTimer_;
    Phase phase_ = Phase::idle;
    bool timedOut_ = false;
    SSL* ssl_ = nullptr;
    std::deque<PendingSend> sends_;
    std::deque<PendingReceive> receives_;
    // Room for `wanted` more bytes at the end of what is held (moving or growing the buffer).
    std::uint8_t* roomFor(std::size_t wanted);
    std::unique_ptr<std::uint8_t[]> inbox_; // uninitialised beyond inboxEnd_
    std::size_t inboxCapacity_ = 0;
    std::size_t inboxStart_ = 0;
    std::size_t inboxEnd_ = 0;
    bool peerClosed_ = false;
    bool readArmed_ = false;
    bool writeArmed_ = false;
    bool cancelled_ = false;
    std::optional<NetworkError> ended_;
    std::array<std::uint8_t, 4096> discard_{};
};

} // namespace tovi::net
