#pragma once

// A device built on the protocol library and the connection layer, driven step by step by a test:
// it dials the host over loopback with its own identity and pin, sends records and waits for the
// host's messages with time limits.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "support/MemoryLink.h"
#include "tovi/identity/RemoteIdentity.h"
#include "tovi/core/Scheduler.h"
#include "tovi/net/Connection.h"

namespace tovi::testhost::testing {

class ScriptedClient {
public:
    explicit ScriptedClient(const RemoteIdentity& identity) : identity_(identity) {}
    ~ScriptedClient();

    // Dials 127.0.0.1:`port` asking for `alpn`; accepts the host only when its fingerprint is
    // `pin`. True once the connection is ready (within 5 s).
    bool connect(std::uint16_t port, std::string_view alpn, const Bytes& pin);

    void send(StreamMessageKind kind, Bytes payload);
    template <typename T>
    void send(StreamMessageKind kind, const T& record) {
        send(kind, Wire::encode(record));
    }

    // The next message of `kind` (earlier messages of other kinds are passed over), within `limit`.
    std::optional<ReceivedMessage> awaitKind(StreamMessageKind kind,
                                             std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Waits until the host has closed the connection (or it failed); true when it did within `limit`.
    bool awaitEnd(std::chrono::milliseconds limit = std::chrono::seconds(5));
    // How the connection ended, when it failed.
    std::optional<NetworkError> failure();

    void close();

private:
    void readMore();

    const RemoteIdentity& identity_;
    ThreadScheduler queue_{"scripted-client"};
    std::shared_ptr<net::Connection> connection_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<ReceivedMessage> inbox_;
    MessageReader reader_{MessageReader::Limit::of(1LL << 32)};
    std::optional<net::ConnectionState> state_;
    std::optional<NetworkError> error_;
    bool ended_ = false;
};

} // namespace tovi::testhost::testing
