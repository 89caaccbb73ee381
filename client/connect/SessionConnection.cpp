/*
 * Puts a net::Connection behind the SessionConnection interface. Most calls pass straight through
 * to the shared connection; two answers are worked out here from the system's interface list and
 * routing, namely whether the link still holds the connection's local address and whether the path
 * runs over a tunnel. For both, an absent value means that nothing could be determined, which is
 * not the same as false.
 */
#include "connect/SessionConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <unistd.h>

#include <cstring>

#include "tovi/net/InterfaceCatalog.h"

namespace tovi {
namespace {

// Whether an interface that is up and running holds `address`; absent when it is no address or
// the interface list cannot be read.
std::optional<bool> linkCarries(const std::string& address) {
    in6_addr v6{};
    in_addr v4{};
    // inet_pton takes plain numeric text only and rejects a "%eth0" suffix, so callers cut the
    // scope off first.
    const bool isV6 = ::inet_pton(AF_INET6, address.c_str(), &v6) == 1;
    if (!isV6 && ::inet_pton(AF_INET, address.c_str(), &v4) != 1) return std::nullopt;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return std::nullopt;
    bool carried = false;
    // `carried` is assigned again for each entry of the same family, so the loop has to stop at
    // the first match or a later entry would overwrite it with false.
    for (ifaddrs* item = list; item && !carried; item = item->ifa_next) {
        // An interface without an address is listed with a null ifa_addr, and the family is read
        // through that pointer below.
        if (!item->ifa_addr) continue;
        // IFF_UP alone is the administrative state and can stay set when the cable is pulled;
        // IFF_RUNNING follows the operational state.
        const bool running = (item->ifa_flags & IFF_UP) && (item->ifa_flags & IFF_RUNNING);
        if (isV6 && item->ifa_addr->sa_family == AF_INET6)
            carried = running && std::memcmp(&reinterpret_cast<sockaddr_in6*>(item->ifa_addr)->sin6_addr, &v6, sizeof v6) == 0;
        else if (!isV6 && item->ifa_addr->sa_family == AF_INET)
            carried = running && std::memcmp(&reinterpret_cast<sockaddr_in*>(item->ifa_addr)->sin_addr, &v4, sizeof v4) == 0;
    }
    ::freeifaddrs(list);
    return carried;
}

// The local address the kernel would send from towards a numeric host; nothing for names. No
// packet leaves: connecting a UDP socket only picks the route.
std::optional<std::string> routeSource(const std::string& host, int port) {
    // "fe80::1%eth0" becomes "fe80::1"; without a "%" find gives npos and substr keeps the whole
    // host.
    const std::string plain = host.substr(0, host.find('%'));
    sockaddr_storage storage{};
    socklen_t length = 0;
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
    // The family field lies at the same place in all the sockaddr types, so ss_family holds what
    // was written through `v4` or `v6`.
    const int fd = socket(storage.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> out;
    sockaddr_storage local{};
    socklen_t localLength = sizeof local;
    // The kernel picks the source address on connect; an unconnected socket would report only the
    // wildcard address.
    if (connect(fd, reinterpret_cast<sockaddr*>(&storage), length) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) == 0) {
        char text[INET6_ADDRSTRLEN] = {};
        const void* address = local.ss_family == AF_INET ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(&local)->sin_addr)
                                                         : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(&local)->sin6_addr);
        if (inet_ntop(local.ss_family, address, text, sizeof text)) out = text;
    }
    // No return lies between opening the socket and this line, so the descriptor is closed on
    // failure too.
    close(fd);
    return out;
}

class NetSessionConnection final : public SessionConnection {
public:
    // `connection` must not be null: the destructor and the forwarding methods dereference it
    // unchecked.
    explicit NetSessionConnection(std::shared_ptr<net::Connection> connection) : connection_(std::move(connection)) {}
    // The connection is shared and can outlive this object, so the handler is cleared to keep it
    // from being called for an owner that is gone. The connection itself is not cancelled here.
    ~NetSessionConnection() override { connection_->setStateHandler({}); }

    void setStateHandler(StateHandler handler) override { connection_->setStateHandler(std::move(handler)); }
    void start(Scheduler& queue) override { connection_->start(queue); }
    void send(Bytes bytes) override { connection_->send(std::move(bytes)); }
    void receive(std::size_t minimum, std::size_t maximum, ReceiveCompletion completion) override {
        connection_->receive(minimum, maximum, std::move(completion));
    }
    void cancel() override { connection_->cancel(); }
    std::optional<TLSMetadata> tlsMetadata() const override { return connection_->tlsMetadata(); }
    std::optional<net::NetworkInterface> networkInterface() const override { return connection_->networkInterface(); }
    std::optional<net::Endpoint> remoteEndpoint() const override { return connection_->remoteEndpoint(); }
    std::size_t bytesToWrite() const override { return connection_->bytesToWrite(); }
    // Viable while an interface that is up and has its link (carrier) still holds the
    // connection's local address.
    std::optional<bool> viable() const override {
        const auto local = connection_->localEndpoint();
        if (!local) return std::nullopt;
        return linkCarries(local->host.substr(0, local->host.find('%')));
    }
    std::optional<bool> usedTunnel() const override {
        // The interface the connection reports wins; the route lookup below is only an estimate
        // for when it reports none.
        if (const auto interface = connection_->networkInterface()) return net::describeInterface(interface->name).tunnel;
        const auto& endpoint = connection_->endpoint();
        // This asks about the dialled endpoint; if its host is a name, routeSource gives nothing
        // and the answer stays absent.
        const auto source = routeSource(endpoint.host, endpoint.port);
        if (!source) return std::nullopt;
        const auto interface = net::interfaceHolding(*source);
        if (!interface) return std::nullopt;
        return net::describeInterface(interface->name).tunnel;
    }

private:
    std::shared_ptr<net::Connection> connection_;
};

} // namespace

ConnectionRef sessionConnection(std::shared_ptr<net::Connection> connection) {
    // Null stays null, so the caller can test the result instead of getting a wrapper that fails
    // on first use.
    if (!connection) return nullptr;
    return std::make_shared<NetSessionConnection>(std::move(connection));
}

ConnectionRef NetConnectionFactory::make(const DialEndpoint& endpoint, ConnectionParameters parameters) {
    return std::make_shared<NetSessionConnection>(net::Connection::make(endpoint, std::move(parameters)));
}

} // namespace tovi
