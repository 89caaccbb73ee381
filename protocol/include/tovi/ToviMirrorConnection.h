#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <asio/ip/tcp.hpp>
#include <asio/ssl/stream.hpp>

#include "tovi/Bytes.h"

namespace tovi {

// One screen-mirror connection over TLS 1.2 with a pre-shared key, as the listener hands it out.
// Everything runs on the queue (executor) the connection was made on: call it only there, and
// every callback comes back there. The first failed read or write, or `cancel`, finishes the
// connection; whoever watches it (the listener) hears of that once.
class ToviMirrorConnection : public std::enable_shared_from_this<ToviMirrorConnection> {
public:
    using Stream = asio::ssl::stream<asio::ip::tcp::socket>;

    ToviMirrorConnection(Stream stream, std::uint64_t id);
    ~ToviMirrorConnection();
    ToviMirrorConnection(const ToviMirrorConnection&) = delete;
    ToviMirrorConnection& operator=(const ToviMirrorConnection&) = delete;

    // Reads exactly `count` bytes (the caller bounds `count`, e.g. by the frame limits); nothing
    // once the connection has failed or been cancelled.
    void receive(std::size_t count, std::function<void(std::optional<Bytes>)> done);
    // Writes all of `bytes`; false once the connection has failed or been cancelled.
    void send(Bytes bytes, std::function<void(bool)> done);
    // Closes the connection; pending reads and writes finish with nothing.
    void cancel();

    bool isFinished() const { return finished_; }
    std::uint64_t id() const { return id_; }
    // The peer's address as text, or empty once it is unknown.
    std::string remoteAddress() const;

    // Watching the connection's end: called once, posted to the queue, after the first failure
    // or the cancellation.
    void setOnFinished(std::function<void()> onFinished) { onFinished_ = std::move(onFinished); }

    Stream& stream() { return stream_; }

private:
    void finish();

    Stream stream_;
    std::uint64_t id_;
    bool finished_ = false;
    std::function<void()> onFinished_;
};

} // namespace tovi
