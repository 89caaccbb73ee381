#pragma once

// The one way engines of the library wait, post work and read the time, so tests can run their
// windows in virtual time. A Scheduler runs its tasks one at a time, in order: it stands for the
// main thread or for a serial queue such as a session's network queue.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tovi {

using Seconds = std::chrono::duration<double>;

// Uptime (CLOCK_BOOTTIME): keeps counting while the machine sleeps, never jumps with the wall clock.
Seconds uptime();

// Shared ownership is optional; where a scheduler is shared, what posts to it from other threads
// can keep it alive (weak_from_this) instead of holding a plain pointer.
class Scheduler : public std::enable_shared_from_this<Scheduler> {
public:
    using Task = std::function<void()>;
    using TimerId = std::uint64_t;

    virtual ~Scheduler() = default;

    // Runs `task` soon on this scheduler, after everything posted before it.
    virtual void post(Task task) = 0;
    // Runs `task` once after `delay`; the id cancels it.
    virtual TimerId after(Seconds delay, Task task) = 0;
    // Cancels a timer; nothing happens when it already ran or was cancelled.
    virtual void cancel(TimerId id) = 0;
    // The scheduler's clock (uptime for real schedulers, virtual time in tests).
    virtual Seconds now() const = 0;
};

// Virtual time for tests: nothing runs until the test calls `runPending` or `advance`.
// Tasks and timers run on the calling thread.
class ManualScheduler final : public Scheduler {
public:
    void post(Task task) override;
    TimerId after(Seconds delay, Task task) override;
    void cancel(TimerId id) override;
    Seconds now() const override;

    // Runs posted tasks (and tasks they post) until none is left; returns how many ran.
    std::size_t runPending();
    // Moves the clock forward by `by`, running every timer that falls due, in due order.
    void advance(Seconds by);
    std::size_t pendingTimers() const;

private:
    mutable std::mutex mutex_;
    Seconds now_{0};
    std::vector<Task> tasks_;
    std::multimap<std::pair<Seconds, TimerId>, Task> timers_;
    TimerId nextId_ = 1;
};

// A serial queue on its own thread, with timers. Destruction stops the thread; tasks still queued
// are dropped, never run after the scheduler is gone. It may be destroyed from one of its own
// tasks: the thread then finishes that task and exits on its own.
class ThreadScheduler final : public Scheduler {
public:
    explicit ThreadScheduler(std::string name);
    ~ThreadScheduler() override;
    ThreadScheduler(const ThreadScheduler&) = delete;
    ThreadScheduler& operator=(const ThreadScheduler&) = delete;

    void post(Task task) override;
    TimerId after(Seconds delay, Task task) override;
    void cancel(TimerId id) override;
    Seconds now() const override;

    bool isCurrent() const; // true on the queue's own thread

private:
    struct Queue; // shared with the thread, so it outlives a destruction from inside a task
    std::shared_ptr<Queue> queue_;
    std::thread thread_;
};

} // namespace tovi
