/*
 * Turns a dial request into a connection whose TLS accepts only the keys the request allows. Both
 * factories build fresh parameters through pinnedParameters on every dial, then differ in who
 * makes the connection: net::Connection on the given thread, or the session's own
 * ConnectionFactory.
 */
#include "DialFactory.h"

#include <algorithm>

#include "tovi/identity/RemoteTLS.h"

namespace tovi {

namespace {

// The request's pinned TLS parameters; none when the identity cannot be loaded into TLS.
std::optional<ConnectionParameters> pinnedParameters(const RemoteIdentity& identity, const DialRequest& request) {
    // The check is moved into the TLS options and may outlive the request, so it holds copies.
    const auto pin = request.pin;
    const auto extra = request.extraKeys;
    auto verify = [pin, extra](const std::optional<Bytes>& fingerprint) {
        if (!fingerprint) return false;
        // Without a pin any shown key passes and the extra keys play no part.
        if (!pin) return true;
        return *fingerprint == *pin || std::find(extra.begin(), extra.end(), *fingerprint) != extra.end();
    };
    auto tls = RemoteTLS::options(identity.tls(), RemoteTLS::Role::client(request.alpn), std::move(verify));
    if (!tls) return std::nullopt;
    return RemoteTLS::parameters(std::move(*tls), true);
}

} // namespace

DialFactory netDialFactory(std::shared_ptr<const RemoteIdentity> identity, std::shared_ptr<net::NetworkThread> thread) {
    return [identity, thread](const DialRequest& request) -> ConnectionRef {
        auto parameters = pinnedParameters(*identity, request);
        if (!parameters) return nullptr;
        return sessionConnection(net::Connection::make({request.host, std::uint16_t(request.port)}, std::move(*parameters), thread));
    };
}

DialFactory factoryDial(std::shared_ptr<ConnectionFactory> connections, std::shared_ptr<const RemoteIdentity> identity) {
    // Both pointers are shared with the returned function; `identity` must not be null, since each
    // dial dereferences it, while null `connections` just yields null.
    return [connections, identity](const DialRequest& request) -> ConnectionRef {
        auto parameters = pinnedParameters(*identity, request);
        if (!parameters || !connections) return nullptr;
        return connections->make({request.host, std::uint16_t(request.port)}, std::move(*parameters));
    };
}

} // namespace tovi
