/*
 * Hands out fake connections through the factory and records them in dial order, so that a test
 * can pick one and play the remote side with becomeReady, deliver and report. Only the report that
 * follows cancel comes by itself, and it waits until the clock runs. The factory holds a plain
 * pointer to its FakeDial and each connection a reference to the clock, so both must outlive their
 * users.
 */
#pragma once

// A dial factory whose connections the test drives by hand on a ManualScheduler.

#include <memory>
#include <vector>

#include "connect/DialFactory.h"

namespace tovi::fakes {

class FakeConnection final : public SessionConnection {
public:
    FakeConnection(DialRequest request, ManualScheduler& clock) : request(std::move(request)), clock_(clock) {}

    void setStateHandler(StateHandler handler) override { handler_ = std::move(handler); }
    void start(Scheduler&) override { startedAt = clock_.now(); }
    void cancel() override {
        // A repeated cancel is ignored, so the state is reported once.
        if (cancelled) return;
        cancelled = true;
        // Posted rather than called, so the handler never runs inside cancel. The weak pointer
        // expires with the connection, and a late run then does not touch it.
        clock_.post([this, alive = std::weak_ptr<bool>(alive_)] {
            if (alive.lock()) report(net::ConnectionState::cancelled);
        });
    }
    std::optional<TLSMetadata> tlsMetadata() const override { return metadata; }
    std::optional<bool> usedTunnel() const override { return tunnel; }
    std::optional<net::NetworkInterface> networkInterface() const override { return std::nullopt; }
    void send(Bytes bytes) override { sent.push_back(std::move(bytes)); }
    void receive(std::size_t, std::size_t, net::Connection::ReceiveCompletion completion) override {
        reads.push_back(std::move(completion));
    }
    // Answers the oldest waiting read.
    void deliver(Bytes bytes) {
        // Taken out of the list before it is called, because the completion may ask for the next
        // read and change the list. A read must be waiting.
        auto read = std::move(reads.front());
        reads.erase(reads.begin());
        read(std::move(bytes), false, std::nullopt);
    }

    void report(net::ConnectionState state, std::optional<NetworkError> error = std::nullopt) {
        if (handler_) handler_(state, error);
    }
    void becomeReady(Bytes fingerprint, std::string alpn = "orrel/1") {
        // Set before the report, so a handler that reacts to ready can already read the metadata.
        metadata = TLSMetadata{alpn, {}, std::move(fingerprint), 0x0304};
        report(net::ConnectionState::ready);
    }

    DialRequest request;
    std::optional<Seconds> startedAt;
    bool cancelled = false;
    std::optional<TLSMetadata> metadata;
    std::optional<bool> tunnel;
    std::vector<Bytes> sent;
    std::vector<net::Connection::ReceiveCompletion> reads;
    bool hasHandler() const { return bool(handler_); }

private:
    ManualScheduler& clock_;
    StateHandler handler_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

struct FakeDial {
    explicit FakeDial(ManualScheduler& clock) : clock(clock) {}
    DialFactory factory() {
        return [this](const DialRequest& request) {
            auto connection = std::make_shared<FakeConnection>(request, clock);
            made.push_back(connection);
            return connection;
        };
    }
    ManualScheduler& clock;
    std::vector<std::shared_ptr<FakeConnection>> made;
};

} // namespace tovi::fakes
