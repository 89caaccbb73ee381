#pragma once

// The seam between the session and the connection layer: everything the session, the away
// connector and the pairing dialers do with a connection, so that unit tests can hand them
// scripted connections and run in virtual time. An away dial's winner becomes the session's
// connection as it is.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tovi/core/Bytes.h"
#include "tovi/core/Scheduler.h"
#include "tovi/identity/ConnectionParameters.h"
#include "tovi/net/Connection.h"

namespace tovi {

// Where a dial goes. Rows carry resolved addresses; a link-local IPv6 address names its interface.
using DialEndpoint = net::Endpoint;

class SessionConnection {
public:
    using StateHandler = net::Connection::StateHandler;
    using ReceiveCompletion = net::Connection::ReceiveCompletion;

    virtual ~SessionConnection() = default;
    virtual void setStateHandler(StateHandler handler) = 0;
    // Callbacks run on `queue`; a queue owned by a shared_ptr (the session's network queue) is kept
    // until the connection goes, so a late callback never reaches a queue that is gone.
    virtual void start(Scheduler& queue) = 0;
    // Writes leave in call order; errors are found by the state handler and the reader.
    virtual void send(Bytes bytes) = 0;
    virtual void receive(std::size_t minimum, std::size_t maximum, ReceiveCompletion completion) = 0;
    virtual void cancel() = 0;
    virtual std::optional<TLSMetadata> tlsMetadata() const = 0;
    virtual std::optional<net::NetworkInterface> networkInterface() const = 0;
    // Where the peer answers, once connected.
    virtual std::optional<net::Endpoint> remoteEndpoint() const { return std::nullopt; }
    // Bytes handed to `send` that have not reached the socket yet; a bulk sender waits while
    // too many are.
    virtual std::size_t bytesToWrite() const { return 0; }
    // Whether the path to the peer runs over a tunnel (an interface of kind "other"); absent when
    // no path is known.
    virtual std::optional<bool> usedTunnel() const { return std::nullopt; }
    // Whether the link can carry the connection now: an interface still holds its local address.
    // Absent while unknown (not connected yet).
    virtual std::optional<bool> viable() const { return std::nullopt; }
};

using ConnectionRef = std::shared_ptr<SessionConnection>;

class ConnectionFactory {
public:
    virtual ~ConnectionFactory() = default;
    virtual ConnectionRef make(const DialEndpoint& endpoint, ConnectionParameters parameters) = 0;
};

// A connection of the connection layer as the seam's connection.
ConnectionRef sessionConnection(std::shared_ptr<net::Connection> connection);

// The real factory over net::Connection.
class NetConnectionFactory final : public ConnectionFactory {
public:
    ConnectionRef make(const DialEndpoint& endpoint, ConnectionParameters parameters) override;
};

} // namespace tovi
