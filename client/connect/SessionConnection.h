#pragma once

// The seam between the session and the connection layer: everything the session does with a
// connection, so that unit tests can hand it scripted connections and run in virtual time.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "tovi/core/Bytes.h"
#include "tovi/core/Scheduler.h"
#include "tovi/identity/ConnectionParameters.h"
#include "tovi/net/Connection.h"

namespace tovi {

// A Bonjour service as the browser lists it, optionally bound to one interface.
struct BonjourService {
    std::string name;
    std::string type = "_velnortovi._tcp";
    std::string domain = "local.";
    std::optional<std::string> interface;
    bool operator==(const BonjourService&) const = default;
};

// Where a dial goes: a host and port, or a listed Bonjour service.
using DialEndpoint = std::variant<net::Endpoint, BonjourService>;

std::string describe(const DialEndpoint& endpoint);

class SessionConnection {
public:
    using StateHandler = net::Connection::StateHandler;
    using ReceiveCompletion = net::Connection::ReceiveCompletion;

    virtual ~SessionConnection() = default;
    virtual void setStateHandler(StateHandler handler) = 0;
    virtual void start(Scheduler& queue) = 0;
    // Writes leave in call order; errors are found by the state handler and the reader.
    virtual void send(Bytes bytes) = 0;
    virtual void receive(std::size_t minimum, std::size_t maximum, ReceiveCompletion completion) = 0;
    virtual void cancel() = 0;
    virtual std::optional<TLSMetadata> tlsMetadata() const = 0;
    virtual std::optional<net::NetworkInterface> networkInterface() const = 0;
};

using ConnectionRef = std::shared_ptr<SessionConnection>;

class ConnectionFactory {
public:
    virtual ~ConnectionFactory() = default;
    virtual ConnectionRef make(const DialEndpoint& endpoint, ConnectionParameters parameters) = 0;
};

// The real factory over net::Connection. A Bonjour service is dialled at the address the
// resolver gives; without a resolver, or when it finds nothing, the dial waits with a name error.
class NetConnectionFactory final : public ConnectionFactory {
public:
    using Resolver = std::function<std::optional<net::Endpoint>(const BonjourService&)>;
    explicit NetConnectionFactory(Resolver resolver = {}) : resolver_(std::move(resolver)) {}
    ConnectionRef make(const DialEndpoint& endpoint, ConnectionParameters parameters) override;

private:
    Resolver resolver_;
};

} // namespace tovi
