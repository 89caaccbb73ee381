// The real dial connection: net::Connection over pinned TLS.
#include "DialConnection.h"

#include <algorithm>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tovi/identity/RemoteTLS.h"
#include "tovi/net/InterfaceCatalog.h"

namespace tovi {
namespace {

// The local address the kernel would send from towards a numeric host; nothing for names. No
// packet leaves: connecting a UDP socket only picks the route.
std::optional<std::string> routeSource(const std::string& host, int port) {
    // inet_pton takes no scope suffix, so fe80::1%eth0 is cut to fe80::1. Without a percent sign
    // find gives npos and the whole host is kept.
    const std::string plain = host.substr(0, host.find('%'));
    sockaddr_storage storage{};
    socklen_t length = 0;
    // Both pointers view the same storage, which is large enough for either family. Only the
    // branch whose address parses fills in the family and length.
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (inet_pton(AF_INET, plain.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(std::uint16_t(port));
        length = sizeof *v4;
    } else if (inet_pton(AF_INET6, plain.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(std::uint16_t(port));
        length = sizeof *v6;
    } else {
        return std::nullopt;
    }
    const int fd = socket(storage.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> out;
    sockaddr_storage local{};
    socklen_t localLength = sizeof local;
    // getsockname is asked only after connect has worked, since the kernel chooses the source
    // address there. A failure leaves out empty and still reaches the close below.
    if (connect(fd, reinterpret_cast<sockaddr*>(&storage), length) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) == 0) {
        char text[INET6_ADDRSTRLEN] = {};
        const void* address = local.ss_family == AF_INET ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(&local)->sin_addr)
                                                         : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(&local)->sin6_addr);
        if (inet_ntop(local.ss_family, address, text, sizeof text)) out = text;
    }
    close(fd);
    return out;
}

// Forwards the dial interface to one net::Connection. Host and port are kept only so that
// usedTunnel can ask for the route when the connection can't name its interface.
class NetDialConnection final : public DialConnection {
public:
    NetDialConnection(std::shared_ptr<net::Connection> connection, std::string host, int port)
        : connection_(std::move(connection)), host_(std::move(host)), port_(port) {}

    void setStateHandler(StateHandler handler) override { connection_->setStateHandler(std::move(handler)); }
    void start(Scheduler& queue) override { connection_->start(queue); }
    void cancel() override { connection_->cancel(); }
    std::optional<TLSMetadata> tlsMetadata() const override { return connection_->tlsMetadata(); }
    std::shared_ptr<net::Connection> connection() const override { return connection_; }

    // The connection's own interface is the better answer and is used first. Otherwise the source
    // address of the route is traced to the interface holding it. Nothing means unknown, which
    // callers must not read as no tunnel.
    std::optional<bool> usedTunnel() const override {
        if (const auto interface = connection_->networkInterface()) return net::describeInterface(interface->name).tunnel;
        const auto source = routeSource(host_, port_);
        if (!source) return std::nullopt;
        const auto interface = net::interfaceHolding(*source);
        if (!interface) return std::nullopt;
        return net::describeInterface(interface->name).tunnel;
    }

private:
    std::shared_ptr<net::Connection> connection_;
    std::string host_;
    int port_;
};

} // namespace

// The factory captures both shared pointers by value, so identity and network thread live as long
// as the factory does.
DialFactory netDialFactory(std::shared_ptr<const RemoteIdentity> identity, std::shared_ptr<net::NetworkThread> thread) {
    return [identity, thread](const DialRequest& request) -> std::shared_ptr<DialConnection> {
        const auto pin = request.pin;
        const auto extra = request.extraKeys;
        // Pin and extra keys are copied, because the check runs during the handshake, when the
        // request may be gone.
        auto verify = [pin, extra](const std::optional<Bytes>& fingerprint) {
            if (!fingerprint) return false;
            // Without a pin any presented certificate passes, and the extra keys play no part.
            // With pin A and extra key B, A and B pass and C is refused.
            if (!pin) return true;
            return *fingerprint == *pin || std::find(extra.begin(), extra.end(), *fingerprint) != extra.end();
        };
        auto tls = RemoteTLS::options(identity->tls(), RemoteTLS::Role::client(request.alpn), std::move(verify));
        // A null result means the TLS options could not be built, so callers have to test for it
        // before use.
        if (!tls) return nullptr;
        auto connection = net::Connection::make({request.host, std::uint16_t(request.port)},
                                                RemoteTLS::parameters(std::move(*tls), true), thread);
        return std::make_shared<NetDialConnection>(std::move(connection), request.host, request.port);
    };
}

} // namespace tovi
