#pragma once

// The session's one current connection and the only way outgoing session messages reach it.
// While a path move waits for the Mac to echo a fence nonce on the old connection, or a hold
// stands before a replacement, every message is queued and flushed in order once the last fence
// or hold ends. It counts the input messages handed to the current connection.
//
// Every operation may be called from any thread; each takes the lock for its whole body, writes
// to connections while holding it (so hand-over order is operation order) and never calls back.

#include <mutex>
#include <optional>
#include <vector>

#include "connect/SessionConnection.h"

namespace tovi {

class SessionLink {
public:
    struct Released {
        std::size_t held = 0;    // messages flushed
        std::size_t waiting = 0; // messages still queued
        bool clear = false;      // no fence and no hold remain
        double seconds = 0;      // how long what ended had stood
        std::vector<ConnectionRef> close; // connections the caller closes
    };

    // Uptime for the fences' and holds' ages; the session's clock in tests.
    explicit SessionLink(std::function<double()> clock);

    void send(Bytes message);
    bool reads(const ConnectionRef& connection) const;

    bool hold(const ConnectionRef& connection);
    std::optional<Released> unhold(const ConnectionRef& connection);
    std::optional<Released> adopt(const ConnectionRef& connection);
    std::optional<Released> release(const ConnectionRef& connection);
    std::optional<Released> fenceReturned(ByteView payload, const ConnectionRef& connection);
    std::vector<ConnectionRef> dropHandOver();

    // A path move's hand-over: `replacement` becomes current and the old current connection is
    // fenced off behind a ping carrying `nonce` (8 random bytes).
    void fence(const ConnectionRef& replacement, Bytes nonce, double wallClock);

    ConnectionRef current() const;
    // Replaces the current connection and recounts inputs from the queue; returns the old one.
    ConnectionRef setCurrent(ConnectionRef connection);
    // Takes the current connection out when it is `expected` (or any, when null).
    ConnectionRef takeCurrent(const ConnectionRef& expected = nullptr);
    std::size_t inputs() const;

private:
    struct Fence {
        ConnectionRef old;
        Bytes nonce;
        double since = 0;
    };
    struct Hold {
        ConnectionRef connection;
        double since = 0;
    };

    Released endFence(std::size_t index);
    Released ended(double since);
    std::size_t waitingInputs() const;

    std::function<double()> clock_;
    mutable std::mutex lock_;
    ConnectionRef current_;
    std::vector<Fence> fences_;
    std::optional<Hold> holding_;
    std::vector<Bytes> waiting_;
    std::vector<ConnectionRef> fencedOff_;
    std::size_t inputs_ = 0;
};

} // namespace tovi
