#pragma once

// The seam between the away connector and the connection layer: what a dial needs of one
// connection, and a factory that makes one for a host, an application protocol and the keys the
// Mac may show. The real factory wraps net::Connection over pinned TLS; tests use a fake.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tovi/core/Bytes.h"
#include "tovi/core/Scheduler.h"
#include "tovi/identity/ConnectionParameters.h"
#include "tovi/identity/NetworkError.h"
#include "tovi/identity/RemoteIdentity.h"
#include "tovi/net/Connection.h"

namespace tovi {

class DialConnection {
public:
    using StateHandler = net::Connection::StateHandler;
    virtual ~DialConnection() = default;

    virtual void setStateHandler(StateHandler handler) = 0;
    virtual void start(Scheduler& queue) = 0; // every state is reported on `queue`
    virtual void cancel() = 0;
    virtual std::optional<TLSMetadata> tlsMetadata() const = 0;
    // Whether the path to the peer runs over a tunnel (an interface of kind "other"); absent when
    // no path is known.
    virtual std::optional<bool> usedTunnel() const = 0;
    // The connection layer's connection, for whoever adopts a winner; null in tests.
    virtual std::shared_ptr<net::Connection> connection() const { return nullptr; }

    // The pairing exchange's writes and reads on an open connection, and where it answered; the
    // defaults go to connection() (a read without one ends at once with no data).
    virtual void send(Bytes bytes) {
        if (const auto c = connection()) c->send(std::move(bytes));
    }
    virtual void receive(std::size_t minimum, std::size_t maximum, net::Connection::ReceiveCompletion completion) {
        if (const auto c = connection()) return c->receive(minimum, maximum, std::move(completion));
        completion({}, true, std::nullopt);
    }
    virtual std::optional<net::Endpoint> remoteEndpoint() const {
        const auto c = connection();
        return c ? c->remoteEndpoint() : std::nullopt;
    }
};

struct DialRequest {
    std::string host; // canonical: an address literal from its parsed bytes, or a name
    int port = 0;
    std::string alpn;
    std::optional<Bytes> pin;  // absent: any peer that shows a key
    std::vector<Bytes> extraKeys; // further fingerprints accepted besides the pin
};

using DialFactory = std::function<std::shared_ptr<DialConnection>(const DialRequest&)>;

// Pinned TLS 1.3 over the connection layer with the device's identity as client certificate.
// Nothing is made (the factory returns null) when the identity cannot be loaded into TLS.
// Sockets run on `thread` (the process's shared network thread unless given).
DialFactory netDialFactory(std::shared_ptr<const RemoteIdentity> identity,
                           std::shared_ptr<net::NetworkThread> thread = net::NetworkThread::shared());

} // namespace tovi
