/*
 * Runs a timer that re-arms itself after each step, until a newer chain number or wanted_ stops
 * it.
 */
#include "session/ReconnectChain.h"

#include <algorithm>

namespace tovi {

ReconnectChain::ReconnectChain(Scheduler& main, std::function<bool()> wanted, std::function<void()> step)
    : main_(main), wanted_(std::move(wanted)), step_(std::move(step)) {}

ReconnectChain::~ReconnectChain() { *alive_ = false; }

void ReconnectChain::start() { retry(++chain_, firstDelay); }

void ReconnectChain::retry(std::uint64_t chain, double after) {
    std::weak_ptr<bool> alive = alive_;
    main_.after(Seconds(after), [this, alive, chain, after] {
        if (!alive.lock() || chain != chain_ || !wanted_()) return;
        step_();
        // The step may destroy this object, so the flag is checked again before any member is
        // used.
        if (alive.lock()) retry(chain, std::min(longestDelay, 2 * after));
    });
}

} // namespace tovi
