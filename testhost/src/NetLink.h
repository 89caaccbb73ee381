#pragma once

// A ByteLink over a connection of the connection layer. Used on the host's queue only.

#include <memory>

#include "tovi/net/Connection.h"
#include "tovi/session/ByteLink.h"

namespace tovi::testhost {

class NetLink final : public ByteLink, public std::enable_shared_from_this<NetLink> {
public:
    explicit NetLink(std::shared_ptr<net::Connection> connection) : connection_(std::move(connection)) {}

    void write(Bytes bytes) override;
    std::size_t queuedBytes() const override { return connection_->bytesToWrite(); }
    void finish() override;
    void drop() override { connection_->cancel(); }

private:
    std::shared_ptr<net::Connection> connection_;
    std::size_t queued_ = 0; // for finish(): what has not completed yet
    bool finishing_ = false;
};

} // namespace tovi::testhost
