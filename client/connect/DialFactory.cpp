#include "DialFactory.h"

#include <algorithm>

#include "tovi/identity/RemoteTLS.h"

namespace tovi {

DialFactory netDialFactory(std::shared_ptr<const RemoteIdentity> identity, std::shared_ptr<net::NetworkThread> thread,
                           std::weak_ptr<Scheduler> queue) {
    return [identity, thread, queue](const DialRequest& request) -> ConnectionRef {
        const auto pin = request.pin;
        const auto extra = request.extraKeys;
        auto verify = [pin, extra](const std::optional<Bytes>& fingerprint) {
            if (!fingerprint) return false;
            if (!pin) return true;
            return *fingerprint == *pin || std::find(extra.begin(), extra.end(), *fingerprint) != extra.end();
        };
        auto tls = RemoteTLS::options(identity->tls(), RemoteTLS::Role::client(request.alpn), std::move(verify));
        if (!tls) return nullptr;
        return sessionConnection(net::Connection::make({request.host, std::uint16_t(request.port)},
                                                       RemoteTLS::parameters(std::move(*tls), true), thread),
                                 queue);
    };
}

} // namespace tovi
