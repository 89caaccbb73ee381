#pragma once

// Runs the Qt event loop until `done` or `seconds` pass; the answer is `done` at the end.

#include <chrono>
#include <functional>

#include <QCoreApplication>

namespace tovi::testing {

inline bool spinUntil(const std::function<bool()>& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

} // namespace tovi::testing
