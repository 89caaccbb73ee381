/*
 * Runs a network client whose callbacks arrive on its own queue while a test thread blocks for
 * results. State changes and incoming bytes are recorded under one mutex, and each update signals
 * a condition variable that the waiting calls re-check. Reading starts once the connection is
 * ready and then re-arms itself after each chunk. Sending needs an earlier connect, because it
 * uses the connection without checking for one.
 */
#include "support/ScriptedClient.h"

#include <future>

#include "tovi/identity/RemoteTLS.h"

namespace tovi::testhost::testing {

ScriptedClient::~ScriptedClient() {
    close();
}

bool ScriptedClient::connect(std::uint16_t port, std::string_view alpn, const Bytes& pin) {
    auto tls = RemoteTLS::options(identity_.tls(), RemoteTLS::Role::client(alpn),
                                  [pin](const std::optional<Bytes>& fingerprint) { return fingerprint == pin; });
    if (!tls) return false;
    connection_ = net::Connection::make({"127.0.0.1", port}, RemoteTLS::parameters(std::move(*tls), true));
    connection_->setStateHandler([this](net::ConnectionState state, const std::optional<NetworkError>& error) {
        {
            std::lock_guard lock(mutex_);
            state_ = state;
            if (error) error_ = error;
            // Any other state counts as the end, so a failed dial wakes connect before its 5
            // seconds run out. The flag is never cleared.
            if (state != net::ConnectionState::ready && state != net::ConnectionState::preparing) ended_ = true;
        }
        changed_.notify_all();
        if (state == net::ConnectionState::ready) readMore();
    });
    connection_->start(queue_);
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(5), [&] { return ended_ || state_ == net::ConnectionState::ready; });
    return state_ == net::ConnectionState::ready;
}

void ScriptedClient::readMore() {
    if (!connection_) return;
    connection_->receive(1, 256 * 1024, [this](Bytes data, bool complete, const std::optional<NetworkError>& error) {
        {
            std::lock_guard lock(mutex_);
            reader_.feed(data, [this](const MessageReader::Message& m) {
                inbox_.push_back({m.header, Bytes(m.payload.begin(), m.payload.end())});
            });
            if (error) error_ = error;
            if (complete || error) ended_ = true;
        }
        changed_.notify_all();
        // One receive is outstanding at a time; an empty chunk, completion or an error stops the
        // chain.
        if (!complete && !error && !data.empty()) readMore();
    });
}

void ScriptedClient::send(StreamMessageKind kind, Bytes payload) {
    const StreamMessage message{kind, 1'766'000'000.0, false, std::move(payload)};
    connection_->send(message.serialized());
}

std::optional<ReceivedMessage> ScriptedClient::awaitKind(StreamMessageKind kind, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    std::optional<ReceivedMessage> found;
    // The predicate consumes the inbox as it searches: with kinds A, B, A queued, waiting for B
    // drops the first A and leaves the last. Queued messages are checked before the end flag, so
    // one that arrived before the connection closed is still returned.
    changed_.wait_for(lock, limit, [&] {
        while (!inbox_.empty()) {
            auto next = std::move(inbox_.front());
            inbox_.pop_front();
            if (next.header.kind == kind) {
                found = std::move(next);
                return true;
            }
        }
        return ended_;
    });
    return found;
}

bool ScriptedClient::awaitEnd(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return ended_; });
}

std::optional<NetworkError> ScriptedClient::failure() {
    std::lock_guard lock(mutex_);
    return error_;
}

void ScriptedClient::close() {
    if (!connection_) return;
    // Handlers go first, on the client's queue, so none runs once this object is gone.
    std::promise<void> done;
    queue_.post([&] {
        connection_->setStateHandler({});
        connection_->cancel();
        connection_.reset();
        done.set_value();
    });
    // Blocks until the queue has run the task, which borrows locals by reference; calling this
    // from the queue itself would deadlock.
    done.get_future().wait();
}

} // namespace tovi::testhost::testing
