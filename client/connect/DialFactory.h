#pragma once

// What the away connector and the pairing dialers ask of the connection layer: one connection
// for a host, an application protocol and the keys the Mac may show, made as the session's own
// connection type, so a winner is handed to the session as it is. The real factory makes pinned
// TLS over net::Connection; tests use a fake.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SessionConnection.h"
#include "tovi/core/Bytes.h"
#include "tovi/identity/RemoteIdentity.h"

namespace tovi {

struct DialRequest {
    std::string host; // canonical: an address literal from its parsed bytes, or a name
    int port = 0;
    std::string alpn;
    std::optional<Bytes> pin;  // absent: any peer that shows a key
    std::vector<Bytes> extraKeys; // further fingerprints accepted besides the pin
};

using DialFactory = std::function<ConnectionRef(const DialRequest&)>;

// Pinned TLS 1.3 over the connection layer with the device's identity as client certificate.
// Nothing is made (the factory returns null) when the identity cannot be loaded into TLS.
// Sockets run on `thread` (the process's shared network thread unless given).
DialFactory netDialFactory(std::shared_ptr<const RemoteIdentity> identity,
                           std::shared_ptr<net::NetworkThread> thread = net::NetworkThread::shared());

// The same pinned TLS, made through a session's own connection factory: the away dial's winner
// and the session's dials then come from one seam.
DialFactory factoryDial(std::shared_ptr<ConnectionFactory> connections, std::shared_ptr<const RemoteIdentity> identity);

} // namespace tovi
