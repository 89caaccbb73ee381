/*
 * Carries byte blocks over one TLS stream and reports each result through a callback on the
 * stream's executor. A failed read or write, or cancel(), leads to finish(), which closes the
 * socket and announces the end once. finished_ has no lock, so calls and handlers have to run on
 * the same queue.
 */
#include "tovi/ToviMirrorConnection.h"

#include <asio/post.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

namespace tovi {

ToviMirrorConnection::ToviMirrorConnection(Stream stream, std::uint64_t id) : stream_(std::move(stream)), id_(id) {}

ToviMirrorConnection::~ToviMirrorConnection() {
    asio::error_code ignored;
    stream_.lowest_layer().close(ignored);
}

void ToviMirrorConnection::receive(std::size_t count, std::function<void(std::optional<Bytes>)> done) {
    if (finished_) {
        // Posted, so `done` does not run inside receive(), just as with a real read.
        asio::post(stream_.get_executor(), [done = std::move(done)] { done(std::nullopt); });
        return;
    }
    auto buffer = std::make_shared<Bytes>(count);
    // The handler keeps the connection alive until the read is over, also after a cancel.
    auto self = shared_from_this();
    // Completes when all `count` bytes are there; a stream that ends earlier gives nullopt. asio
    // permits one such read at a time, so the next receive() has to wait for `done`.
    asio::async_read(stream_, asio::buffer(*buffer),
                     [self, buffer, done = std::move(done)](const asio::error_code& error, std::size_t) {
                         // finished_ matters without an error too: cancel() may come after the
                         // read completed but before this handler ran.
                         if (error || self->finished_) {
                             self->finish();
                             done(std::nullopt);
                             return;
                         }
                         done(std::move(*buffer));
                     });
}

void ToviMirrorConnection::send(Bytes bytes, std::function<void(bool)> done) {
    if (finished_) {
        asio::post(stream_.get_executor(), [done = std::move(done)] { done(false); });
        return;
    }
    auto buffer = std::make_shared<Bytes>(std::move(bytes));
    auto self = shared_from_this();
    // Writes must not overlap either, or their TLS data could mix; wait for `done` before the next
    // send().
    asio::async_write(stream_, asio::buffer(*buffer),
                      [self, buffer, done = std::move(done)](const asio::error_code& error, std::size_t) {
                          if (error || self->finished_) {
                              self->finish();
                              done(false);
                              return;
                          }
                          done(true);
                      });
}

void ToviMirrorConnection::cancel() {
    asio::error_code ignored;
    stream_.lowest_layer().close(ignored);
    finish();
}

std::string ToviMirrorConnection::remoteAddress() const {
    asio::error_code error;
    const auto endpoint = stream_.lowest_layer().remote_endpoint(error);
    // Empty once the socket is closed, so ask while the connection is up.
    return error ? std::string() : endpoint.address().to_string();
}

void ToviMirrorConnection::finish() {
    if (finished_) return;
    finished_ = true;
    asio::error_code ignored;
    stream_.lowest_layer().close(ignored);
    // Moving the callback out releases what it captured once it has run. Posting it keeps it from
    // running in the middle of the caller's work, such as a loop of the listener that cancels
    // connections.
    if (auto onFinished = std::move(onFinished_)) {
        onFinished_ = nullptr;
        asio::post(stream_.get_executor(), std::move(onFinished));
    }
}

} // namespace tovi
