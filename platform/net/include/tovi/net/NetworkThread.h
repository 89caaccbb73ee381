#pragma once

#include <memory>
#include <string>

namespace tovi::net {

// One thread that runs the sockets and the TLS work of the connections and listeners made on it.
// Completions never run here: they are posted to each connection's Scheduler.
//
// `shared()` serves every connection that does not ask for a thread of its own (a bulk transfer
// may); it stops when the process exits. Work handed to a connection whose thread has stopped is
// dropped, so a NetworkThread should outlive the connections and listeners made on it.
//
// Making the first NetworkThread sets SIGPIPE to be ignored in the process: a write to a closed
// socket must fail with EPIPE, not end the program.
class NetworkThread {
public:
    explicit NetworkThread(std::string name = "tovi.net");
    ~NetworkThread();
    NetworkThread(const NetworkThread&) = delete;
    NetworkThread& operator=(const NetworkThread&) = delete;

    static std::shared_ptr<NetworkThread> shared();

    struct Inner;
    const std::shared_ptr<Inner>& inner() const { return inner_; }

private:
    std::shared_ptr<Inner> inner_;
};

} // namespace tovi::net
