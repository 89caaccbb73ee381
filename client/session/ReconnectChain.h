#pragma once

// The timed re-dial after a loss: steps after 2, 4 and 8 s and then every 10 s, each measured
// from the one before, while the chain is the newest one and `wanted` holds (not connected, a
// reconnect record exists). Starting a chain silently ends every older one at its next step.
// Main thread.

#include <cstdint>
#include <functional>
#include <memory>

#include "tovi/core/Scheduler.h"

namespace tovi {

class ReconnectChain {
public:
    static constexpr double firstDelay = 2.0;
    static constexpr double longestDelay = 10.0;

    ReconnectChain(Scheduler& main, std::function<bool()> wanted, std::function<void()> step);
    ~ReconnectChain();
    ReconnectChain(const ReconnectChain&) = delete;
    ReconnectChain& operator=(const ReconnectChain&) = delete;

    // Raises the chain number and schedules its first step.
    void start();
    std::uint64_t chain() const { return chain_; }

private:
    void retry(std::uint64_t chain, double after);

    Scheduler& main_;
    std::function<bool()> wanted_;
    std::function<void()> step_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::uint64_t chain_ = 0;
};

} // namespace tovi
