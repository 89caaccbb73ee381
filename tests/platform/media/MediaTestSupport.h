#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "tovi/core/Scheduler.h"

namespace tovi::testing {

// Runs the main scheduler's work in real time until `done` holds or `limit` has passed.
inline bool runUntil(ManualScheduler& main, const std::function<bool()>& done,
                     std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        main.runPending();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    main.runPending();
    return done();
}

inline bool soundServer() { return std::getenv("PULSE_SERVER") != nullptr; }

} // namespace tovi::testing
