#pragma once

// A scripted session connection: records what is written, holds receives until the test feeds
// bytes, and reports the states the test chooses on the scheduler it was started on.

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "connect/SessionConnection.h"
#include "tovi/core/StreamMessage.h"

namespace tovi::testing {

class FakeConnection final : public SessionConnection {
public:
    struct Receive {
        std::size_t minimum = 0;
        std::size_t maximum = 0;
        ReceiveCompletion completion;
    };

    DialEndpoint endpoint;
    ConnectionParameters parameters;
    std::vector<Bytes> written;
    std::deque<Receive> receives;
    std::optional<TLSMetadata> metadata;
    bool started = false;
    bool cancelled = false;
    Scheduler* queue = nullptr;
    StateHandler handler;

    void setStateHandler(StateHandler h) override { handler = std::move(h); }
    void start(Scheduler& q) override {
        started = true;
        queue = &q;
    }
    void send(Bytes bytes) override { written.push_back(std::move(bytes)); }
    void receive(std::size_t minimum, std::size_t maximum, ReceiveCompletion completion) override {
        receives.push_back({minimum, maximum, std::move(completion)});
    }
    void cancel() override {
        if (cancelled) return;
        cancelled = true;
        report(net::ConnectionState::cancelled);
    }
    std::optional<TLSMetadata> tlsMetadata() const override { return metadata; }
    std::optional<net::NetworkInterface> interface; // the interface the path runs over, when a test says
    std::optional<net::NetworkInterface> networkInterface() const override { return interface; }
    std::size_t unsent = 0; // what bytesToWrite reports
    std::size_t bytesToWrite() const override { return unsent; }
    std::optional<bool> viableNow; // what viable reports
    std::optional<bool> viable() const override { return viableNow; }

    // Reports a state on the connection's queue.
    void report(net::ConnectionState state, std::optional<NetworkError> error = std::nullopt) {
        if (!queue || !handler) return;
        auto h = handler;
        queue->post([h, state, error] { h(state, error); });
    }
    // Completes the oldest pending receive with `bytes` (at most its maximum is taken; the rest
    // is returned).
    Bytes feed(Bytes bytes, bool complete = false) {
        auto r = std::move(receives.front());
        receives.pop_front();
        const auto take = std::min(bytes.size(), r.maximum);
        Bytes part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
        Bytes rest(bytes.begin() + static_cast<std::ptrdiff_t>(take), bytes.end());
        r.completion(std::move(part), complete, std::nullopt);
        return rest;
    }
    // The messages written, parsed.
    std::vector<StreamMessageKind> writtenKinds() const {
        std::vector<StreamMessageKind> kinds;
        for (const auto& bytes : written)
            if (auto header = StreamMessage::parseHeader(bytes)) kinds.push_back(header->kind);
        return kinds;
    }
};

class FakeFactory final : public ConnectionFactory {
public:
    std::vector<std::shared_ptr<FakeConnection>> made;
    // The interface a connection to an endpoint runs over; none unless a test says.
    std::function<std::optional<net::NetworkInterface>(const DialEndpoint&)> interfaceFor;
    ConnectionRef make(const DialEndpoint& endpoint, ConnectionParameters parameters) override {
        auto connection = std::make_shared<FakeConnection>();
        connection->endpoint = endpoint;
        if (interfaceFor) connection->interface = interfaceFor(endpoint);
        connection->parameters = std::move(parameters);
        made.push_back(connection);
        return connection;
    }
};

} // namespace tovi::testing
