/*
 * Runs posted tasks and timers, either by hand on a simulated clock or on a thread of its own
 * against the system's uptime. Both schedulers keep tasks in posting order and timers sorted by
 * due time and then id, so timers due together run in the order they were set. Tasks are taken out
 * under the mutex and run without it, which lets a task post, set or cancel without a deadlock.
 */
#include "tovi/Scheduler.h"

#include <pthread.h>
#include <time.h>

namespace tovi {

// CLOCK_BOOTTIME also counts the time the device is suspended, so a timer can be overdue on waking
// up.
Seconds uptime() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return Seconds(static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9);
}

// ManualScheduler

void ManualScheduler::post(Task task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
}

// A negative delay counts as zero. The task still waits for advance(), as runPending() does not
// look at timers.
Scheduler::TimerId ManualScheduler::after(Seconds delay, Task task) {
    std::lock_guard lock(mutex_);
    const auto id = nextId_++;
    timers_.emplace(std::make_pair(now_ + std::max(delay, Seconds(0)), id), std::move(task));
    return id;
}

void ManualScheduler::cancel(TimerId id) {
    std::lock_guard lock(mutex_);
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->first.second == id) {
            timers_.erase(it);
            return;
        }
    }
}

Seconds ManualScheduler::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

// Goes on until the queue stays empty, so tasks posted by the tasks it runs are run and counted as
// well.
std::size_t ManualScheduler::runPending() {
    std::size_t ran = 0;
    for (;;) {
        std::vector<Task> batch;
        {
            std::lock_guard lock(mutex_);
            batch.swap(tasks_);
        }
        if (batch.empty()) return ran;
        for (auto& task : batch) {
            task();
            ++ran;
        }
    }
}

// Steps from timer to timer instead of jumping to the end. With the clock at 0, advance(5) runs a
// timer that re-arms itself every 2 seconds at 2 and at 4, leaves the one due at 6, and ends with
// the clock at 5.
void ManualScheduler::advance(Seconds by) {
    Seconds target;
    {
        std::lock_guard lock(mutex_);
        target = now_ + by;
    }
    // Tasks already posted go first, so timers they set count from the old time.
    runPending();
    for (;;) {
        Task task;
        {
            std::lock_guard lock(mutex_);
            if (timers_.empty() || timers_.begin()->first.first > target) {
                now_ = target;
                break;
            }
            auto first = timers_.begin();
            // The clock is set before the task runs, so now() and after() inside it start from the
            // due time.
            now_ = std::max(now_, first->first.first);
            task = std::move(first->second);
            timers_.erase(first);
        }
        task();
        runPending();
    }
}

std::size_t ManualScheduler::pendingTimers() const {
    std::lock_guard lock(mutex_);
    return timers_.size();
}

// ThreadScheduler

ThreadScheduler::ThreadScheduler(std::string name) : thread_([this] { run(); }) {
    // Linux allows thread names of 15 characters plus the terminator; a longer one would be
    // refused as a whole.
    pthread_setname_np(thread_.native_handle(), name.substr(0, 15).c_str());
}

ThreadScheduler::~ThreadScheduler() {
    {
        // Work still queued is dropped without running, while a batch that run() has already taken
        // is finished before join() returns.
        std::lock_guard lock(mutex_);
        stopping_ = true;
        tasks_.clear();
        timers_.clear();
    }
    wake_.notify_all();
    if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
    else thread_.join();
}

void ThreadScheduler::post(Task task) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

Scheduler::TimerId ThreadScheduler::after(Seconds delay, Task task) {
    TimerId id;
    {
        std::lock_guard lock(mutex_);
        id = nextId_++;
        // The id is valid to cancel, but the task is dropped, since the scheduler is shutting
        // down.
        if (stopping_) return id;
        timers_.emplace(std::make_pair(uptime() + std::max(delay, Seconds(0)), id), std::move(task));
    }
    wake_.notify_one();
    return id;
}

// Has no effect on a timer whose task was already taken out to run. The thread is not woken: at
// worst it wakes at the old time, finds nothing due and waits again.
void ThreadScheduler::cancel(TimerId id) {
    std::lock_guard lock(mutex_);
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->first.second == id) {
            timers_.erase(it);
            return;
        }
    }
}

Seconds ThreadScheduler::now() const { return uptime(); }

bool ThreadScheduler::isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

// Posted tasks go before due timers, and one timer runs per pass, so what it posts runs before the
// next timer.
void ThreadScheduler::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (!tasks_.empty()) {
            std::vector<Task> batch;
            batch.swap(tasks_);
            lock.unlock();
            for (auto& task : batch) task();
            lock.lock();
            continue;
        }
        if (!timers_.empty()) {
            const auto first = timers_.begin();
            const auto now = uptime();
            if (first->first.first <= now) {
                Task task = std::move(first->second);
                timers_.erase(first);
                lock.unlock();
                task();
                lock.lock();
                continue;
            }
            const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(first->first.first - now);
            // A new task, an earlier timer, a stop or a spurious wake ends the wait early; the
            // loop then looks at everything afresh.
            wake_.wait_for(lock, wait);
            continue;
        }
        wake_.wait(lock);
    }
}

} // namespace tovi
