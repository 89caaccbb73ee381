#pragma once

// tovi-testhost as a library: a TLS 1.3 listener on loopback that pairs devices by code and by
// link, serves pinned sessions with live video and records what it receives. The program's main
// is a thin wrapper; integration tests may start one in-process instead.
//
//   std::string error;
//   auto host = TestHost::start(options, error, [](const std::string& line) { std::puts(line.c_str()); });
//   dial 127.0.0.1:host->port() pinned to host->fingerprint(), or pair with host->pairingCode()

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testhost/HostOptions.h"
#include "testhost/HostState.h"
#include "tovi/core/Scheduler.h"

namespace tovi::testhost {

class TestHost {
public:
    using Say = std::function<void(const std::string& line)>;

    // Opens the state and the record, listens and prints how to pair; nothing, with the reason in
    // `error`, when any of it fails.
    static std::unique_ptr<TestHost> start(const HostOptions& options, std::string& error, Say say = {});
    // Stops listening and ends every connection.
    ~TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    std::uint16_t port() const;                // of the first listening address
    std::vector<std::uint16_t> ports() const; // of every listening address, in the order given
    const Bytes& fingerprint() const; // the key pairing names (also under --wrong-key)
    std::string macID() const;
    const std::string& pairingCode() const;
    std::string pairingLink() const;
    std::vector<PairedDevice> pairedDevices() const;
    const std::string& stateFolder() const;

    struct Core;

private:
    TestHost(std::unique_ptr<ThreadScheduler> pairingQueue, std::unique_ptr<ThreadScheduler> queue,
             std::shared_ptr<Core> core)
        : queue_(std::move(queue)), pairingQueue_(std::move(pairingQueue)), core_(std::move(core)) {}
    // Declared first, destroyed last: the Core may end on the queue's thread, never the queue. The
    // pairing queue goes before the queue it answers on.
    std::unique_ptr<ThreadScheduler> queue_;
    std::unique_ptr<ThreadScheduler> pairingQueue_;
    std::shared_ptr<Core> core_;
};

} // namespace tovi::testhost
