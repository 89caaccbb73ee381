#include "connect/SessionConnection.h"

namespace tovi {
namespace {

class NetSessionConnection final : public SessionConnection {
public:
    explicit NetSessionConnection(std::shared_ptr<net::Connection> connection) : connection_(std::move(connection)) {}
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

private:
    std::shared_ptr<net::Connection> connection_;
};

} // namespace

ConnectionRef sessionConnection(std::shared_ptr<net::Connection> connection) {
    if (!connection) return nullptr;
    return std::make_shared<NetSessionConnection>(std::move(connection));
}

ConnectionRef NetConnectionFactory::make(const DialEndpoint& endpoint, ConnectionParameters parameters) {
    return std::make_shared<NetSessionConnection>(net::Connection::make(endpoint, std::move(parameters)));
}

} // namespace tovi
