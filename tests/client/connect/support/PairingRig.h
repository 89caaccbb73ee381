/*
 * Builds a PairingFlows over its own schedulers and identity and gives a test a blocking way to
 * work with it. `onMain` hands work to the main queue and returns its value, `waitFor` repeats
 * such a check until it holds or time runs out, and `phase` and `settled` rest on those two. A
 * test starts a flow through `onMain`, waits, then reads the phase, `host` or `recorder`. Call
 * these from a thread other than the main queue's, which would otherwise wait for itself.
 */
#pragma once

// The pairing flows on real threads and real TLS, for tests against tovi-testhost: a main queue,
// the network queue, the worker queue, a throw-away device key, and a host and recorder that
// keep what the flows told them. Everything the flows touch runs on `main`; the test reads it
// back there.

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "connect/PairingFlows.h"
#include "tovi/identity/RemoteKey.h"

namespace tovi::testing {

class PairingRig {
public:
    struct Host final : PairingHost {
        void setStatus(const std::string& line) override { statusLine = line; }
        std::string status() const override { return statusLine; }
        // Keeps the macID and pin only; the target and the last string are dropped.
        void connectPinned(const std::string& macID, const HomeDialer::Target&, const Bytes& pin, const std::string&) override {
            pinned.emplace_back(macID, pin);
        }
        void dialSaved(const std::string& macID) override { dialled.push_back(macID); }
        std::function<CableAnswer()> cable = [] { return CableAnswer{}; };
        std::string statusLine;
        std::vector<std::pair<std::string, Bytes>> pinned;
        std::vector<std::string> dialled;
    };
    struct Recorder final : PairingRecorder {
        void record(const SavedMac& mac, const std::optional<std::string>&) override { saved.push_back(mac); }
        // The first match wins and `record` only appends, so a Mac saved twice still shows its
        // first name.
        std::string displayName(const std::string& macID) const override {
            for (const auto& mac : saved) {
                if (mac.macID == macID) return mac.name;
            }
            return "Mac";
        }
        std::vector<SavedMac> saved;
    };

    explicit PairingRig(std::shared_ptr<net::NetworkThread> sockets = net::NetworkThread::shared())
        : sockets_(std::move(sockets)) {
        // The callbacks hold `this` and read `identity` and `cableAnswer` when called, so a test
        // can change either after construction. `identity` must hold a value whenever it is asked
        // for.
        PairingEnvironment env{main, network, worker,
                               [this]() -> std::variant<RemoteIdentity, DeviceIdentity::IdentityError> { return *identity; },
                               [this](const RemoteIdentity& id) {
                                   return netDialFactory(std::make_shared<const RemoteIdentity>(id), sockets_);
                               },
                               [] { return double(std::time(nullptr)); },
                               "Rig Computer",
                               std::nullopt,
                               {},
                               [this](const SessionConnection&) { return cableAnswer.load() ? CableAnswer{true, true} : CableAnswer{}; }};
        flows = PairingFlows::make(std::move(env), host, recorder);
    }
    // Runs `work` on the main queue and waits for it.
    template <typename Work>
    auto onMain(Work work) {
        std::packaged_task<decltype(work())()> task(std::move(work));
        auto result = task.get_future();
        // The task is captured by reference, which works because `get()` below keeps this frame
        // alive until it has run. An exception thrown by the work comes out of `get()`.
        main->post([&task] { task(); });
        return result.get();
    }
    // Polls `done` on the main queue for up to `seconds`.
    bool waitFor(std::function<bool(PairingRig&)> done, double seconds = 20) {
        // With zero or negative `seconds` the check never runs and the result is false.
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until) {
            if (onMain([&] { return done(*this); })) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // True at the first look if nothing is working, so start the flow before calling this. False
    // after the default 20 s.
    bool settled() {
        return waitFor([](PairingRig& rig) { return !rig.flows->pairing().isWorking(); });
    }
    PairingPhase phase() {
        return onMain([this] { return flows->pairing(); });
    }
    // The flows are released on the queue they run on, while the schedulers, host and recorder
    // still exist.
    ~PairingRig() {
        onMain([this] { flows.reset(); });
    }

    std::shared_ptr<Scheduler> main = std::make_shared<ThreadScheduler>("rig.main");
    std::shared_ptr<Scheduler> network = std::make_shared<ThreadScheduler>("rig.net");
    std::shared_ptr<Scheduler> worker = std::make_shared<ThreadScheduler>("rig.pairing");
    std::optional<RemoteIdentity> identity = RemoteIdentity::make(*RemoteKey::generate());
    // Atomic, as a test may set it while a flow reads it on another thread.
    std::atomic<bool> cableAnswer{false};
    Host host;
    Recorder recorder;
    std::shared_ptr<PairingFlows> flows;

private:
    std::shared_ptr<net::NetworkThread> sockets_;
};

} // namespace tovi::testing
