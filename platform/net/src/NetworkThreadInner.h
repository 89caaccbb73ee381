/*
 * Holds the event loop, its thread and the stop flag, and lets other objects post work through a
 * weak reference.
 */
#pragma once

#include <mutex>
#include <thread>

#include <functional>
#include <memory>

#include <asio.hpp>

#include "tovi/net/NetworkThread.h"

namespace tovi::net {

struct NetworkThread::Inner {
    asio::io_context io{1};
    // Keeps io.run() from returning while no work is queued.
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    std::thread thread;
    std::mutex mutex;
    bool stopped = false;

    // Hands work to the thread unless it has stopped.
    static void post(const std::weak_ptr<Inner>& home, std::function<void()> work) {
        const auto inner = home.lock();
        if (!inner) return;
        // Checking and posting share one lock, so nothing is queued after stopped is set.
        std::lock_guard lock(inner->mutex);
        if (!inner->stopped) asio::post(inner->io, std::move(work));
    }
};

} // namespace tovi::net
