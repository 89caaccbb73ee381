/*
 * Runs a listener with the Mac's identity on loopback for each test, and lets the test dial it
 * with the device's. SetUp starts the listener and waits until it is ready; deviceTLS and dial
 * then open a connection, and hostSide or hostConnection wait for its accepted end by index. Both
 * verify checks record what they were shown before they decide, so a refused handshake leaves its
 * trace too. The checks share their boxes with the fixture, while accepted connections and their
 * recorders sit behind acceptedMutex.
 */
#pragma once

// A listener with the Mac's pinned TLS on loopback, the device's dialling options, and what each
// side's verify check saw.
#include <gtest/gtest.h>

#include "NetFixtures.h"
#include "testing/TestKeys.h"
#include "tovi/identity/RemoteTLS.h"
#include "tovi/net/Listener.h"

namespace tovi::fixtures {


// What a verify check saw, read back by the test thread.
struct SeenFingerprints {
    // Checks write on the network thread while a test may read, so hold this when looking at
    // either vector.
    std::mutex mutex;
    std::vector<std::optional<Bytes>> fingerprints;
    // Grows in step with fingerprints, so one index names one check; the device's check passes no
    // protocol and leaves nullopt here.
    std::vector<std::optional<std::string>> protocols;
    void add(const std::optional<Bytes>& fingerprint, const std::optional<std::string>& protocol = std::nullopt) {
        std::lock_guard lock(mutex);
        fingerprints.push_back(fingerprint);
        protocols.push_back(protocol);
    }
};

class PinnedTLS : public ::testing::Test {
protected:
    RemoteIdentity device = identityOf(deviceKey());
    RemoteIdentity mac = identityOf(macKey());
    // Declared before the listener and the accepted connections, so it is destroyed after them;
    // they were all started on it.
    ThreadScheduler queue{"test.net"};
    // Shared with the checks, which may still run on the network thread while a test ends.
    std::shared_ptr<SeenFingerprints> hostSawBox = std::make_shared<SeenFingerprints>();
    std::shared_ptr<SeenFingerprints> deviceSawBox = std::make_shared<SeenFingerprints>();
    SeenFingerprints& hostSaw = *hostSawBox;
    SeenFingerprints& deviceSaw = *deviceSawBox;
    // The host's check looks in this box at each call, so a test can change who is accepted after
    // SetUp by assigning to hostAccepts before it dials.
    std::shared_ptr<std::optional<Bytes>> hostAcceptsBox = std::make_shared<std::optional<Bytes>>(device.fingerprint());
    std::optional<Bytes>& hostAccepts = *hostAcceptsBox;
    // Guards accepted and acceptedStates, which the new-connection handler fills while the test
    // thread polls.
    std::mutex acceptedMutex;
    std::vector<std::shared_ptr<net::Connection>> accepted;
    std::vector<std::shared_ptr<Recorder>> acceptedStates;
    std::shared_ptr<net::Listener> listener;

    void SetUp() override {
        auto tls = RemoteTLS::hostOptions(mac.tls(), RemoteTLS::Role::server(),
                                          [saw = hostSawBox, accepts = hostAcceptsBox](const std::optional<Bytes>& fingerprint,
                                                                                       const std::optional<std::string>& protocol) {
                                              saw->add(fingerprint, protocol);
                                              // A peer without a certificate is refused even when
                                              // the box is empty, because the fingerprint is
                                              // tested before the comparison.
                                              return fingerprint && fingerprint == *accepts;
                                          });
        ASSERT_TRUE(tls);
        // Port 0 lets the system pick a free port; tests must dial listener->port().
        listener = net::Listener::make({"127.0.0.1", 0}, RemoteTLS::parameters(*tls, RemoteTLS::tcpOptions(false), false));
        listener->setNewConnectionHandler([this](std::shared_ptr<net::Connection> connection) {
            auto recorder = std::make_shared<Recorder>();
            // Attached before start so that the recorder misses no early state.
            connection->setStateHandler(recorder->handler());
            connection->start(queue);
            std::lock_guard lock(acceptedMutex);
            // Both pushes happen under one lock, which keeps a connection and its recorder at the
            // same index.
            accepted.push_back(connection);
            acceptedStates.push_back(recorder);
        });
        Awaited<net::ListenerState> ready;
        listener->setStateHandler([&](net::ListenerState state, const std::optional<NetworkError>&) { ready.set(state); });
        listener->start(queue);
        ASSERT_EQ(ready.get(), net::ListenerState::ready);
        ASSERT_NE(listener->port(), 0);
    }

    void TearDown() override {
        listener.reset();
        std::lock_guard lock(acceptedMutex);
        accepted.clear();
    }

    // Polls 500 times, 10 ms apart, and gives nullptr after about 5 s. The lock is let go before
    // each sleep, or the handler could not append.
    std::shared_ptr<Recorder> hostSide(std::size_t index = 0) {
        for (int i = 0; i < 500; ++i) {
            {
                std::lock_guard lock(acceptedMutex);
                if (acceptedStates.size() > index) return acceptedStates[index];
            }
            std::this_thread::sleep_for(10ms);
        }
        return nullptr;
    }

    // The host's side of the index-th accepted connection (waiting up to 5 s).
    std::shared_ptr<net::Connection> hostConnection(std::size_t index = 0) {
        if (!hostSide(index)) return nullptr;
        std::lock_guard lock(acceptedMutex);
        return accepted[index];
    }

    std::shared_ptr<net::Connection> dial(std::optional<TLSOptions> tls, std::uint16_t port, Recorder& recorder,
                                          std::string host = "127.0.0.1") {
        EXPECT_TRUE(tls);
        auto connection = net::Connection::make({std::move(host), port}, RemoteTLS::parameters(*tls, true));
        connection->setStateHandler(recorder.handler());
        connection->start(queue);
        return connection;
    }

    // Without a pin the device expects the Mac's fingerprint; pass another to make the device's
    // side refuse.
    std::optional<TLSOptions> deviceTLS(std::string_view alpn = RemoteTLS::sessionALPN, std::optional<Bytes> pin = std::nullopt) {
        if (!pin) pin = mac.fingerprint();
        return RemoteTLS::options(device.tls(), RemoteTLS::Role::client(alpn), [saw = deviceSawBox, pin](const std::optional<Bytes>& fingerprint) {
            saw->add(fingerprint);
            return fingerprint && fingerprint == pin;
        });
    }
};

} // namespace tovi::fixtures
