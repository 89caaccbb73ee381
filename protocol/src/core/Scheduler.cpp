/*
 * Runs closures either at once or after a delay, in two forms: one whose clock the caller moves by
 * hand, and one backed by its own thread and the boot-time clock. Both keep a task list and a
 * timer map keyed by due time and then id, so begin() is the earliest timer and equal times run in
 * the order they were scheduled. Closures are moved out under the mutex and called with it
 * released, so a task may post, schedule or cancel from within itself. In the threaded form this
 * state sits in a Queue that the thread co-owns and that can outlive the scheduler object.
 */
#include "tovi/core/Scheduler.h"

#include <pthread.h>
#include <time.h>

namespace tovi {

Seconds uptime() {
    timespec ts{};
    // CLOCK_BOOTTIME keeps counting while the system is suspended and does not jump when the wall
    // clock is set.
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return Seconds(static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9);
}

// ManualScheduler

void ManualScheduler::post(Task task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
}

Scheduler::TimerId ManualScheduler::after(Seconds delay, Task task) {
    std::lock_guard lock(mutex_);
    const auto id = nextId_++;
    // A negative delay counts as zero, so no timer is due in the past: at time 5, a delay of -2 is
    // due at 5 and a delay of 3 at 8.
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

// Repeats until a batch comes up empty, so tasks posted by running tasks are run and counted in
// the same call. A task that keeps reposting itself would keep this from returning.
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

// Steps the clock from timer to timer instead of jumping. Going from 0 to 10 with timers at 3 and
// 7, the first sees now() as 3, and if it schedules another after 2, that one runs at 5, before
// the 7.
void ManualScheduler::advance(Seconds by) {
    Seconds target;
    {
        std::lock_guard lock(mutex_);
        target = now_ + by;
    }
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

struct ThreadScheduler::Queue {
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<Task> tasks;
    std::multimap<std::pair<Seconds, TimerId>, Task> timers;
    TimerId nextId = 1;
    // Set under the mutex by the scheduler's destructor and not cleared again.
    bool stopping = false;

    void run() {
        std::unique_lock lock(mutex);
        while (!stopping) {
            if (!tasks.empty()) {
                std::vector<Task> batch;
                batch.swap(tasks);
                lock.unlock();
                for (auto& task : batch) {
                    task();
                    // A task may have stopped the queue (even destroyed its owner): run no more.
                    std::lock_guard check(mutex);
                    if (stopping) break;
                }
                // Released outside the lock: a task may hold the last reference to this queue's
                // owner, whose destruction takes the lock.
                batch.clear();
                lock.lock();
                continue;
            }
            if (!timers.empty()) {
                const auto first = timers.begin();
                const auto current = uptime();
                if (first->first.first <= current) {
                    Task task = std::move(first->second);
                    timers.erase(first);
                    lock.unlock();
                    task();
                    task = nullptr; // released outside the lock, as above
                    lock.lock();
                    continue;
                }
                // The wait can end early, through a notification for new work or spuriously, so
                // the loop goes round and reads the clock again before running the timer.
                wake.wait_for(lock, std::chrono::duration_cast<std::chrono::nanoseconds>(first->first.first - current));
                continue;
            }
            wake.wait(lock);
        }
        std::vector<Task> left;
        std::multimap<std::pair<Seconds, TimerId>, Task> leftTimers;
        left.swap(tasks);
        leftTimers.swap(timers);
        lock.unlock(); // what is left goes outside the lock
    }
};

ThreadScheduler::ThreadScheduler(std::string name)
    : queue_(std::make_shared<Queue>()), thread_([queue = queue_] { queue->run(); }) {
    // Linux allows 16 bytes for a thread name with its terminator; a longer one would be refused,
    // not shortened.
    pthread_setname_np(thread_.native_handle(), name.substr(0, 15).c_str());
}

ThreadScheduler::~ThreadScheduler() {
    std::vector<Task> dropped;
    std::multimap<std::pair<Seconds, TimerId>, Task> droppedTimers;
    {
        std::lock_guard lock(queue_->mutex);
        queue_->stopping = true;
        dropped.swap(queue_->tasks);
        droppedTimers.swap(queue_->timers);
    }
    queue_->wake.notify_all();
    // When a task destroys the scheduler from its own thread, joining would wait on itself. The
    // detached thread finishes on its own reference to the queue.
    if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
    else thread_.join();
    // The dropped closures are destroyed here, outside the lock.
}

void ThreadScheduler::post(Task task) {
    {
        std::lock_guard lock(queue_->mutex);
        if (queue_->stopping) return;
        queue_->tasks.push_back(std::move(task));
    }
    queue_->wake.notify_one();
}

Scheduler::TimerId ThreadScheduler::after(Seconds delay, Task task) {
    TimerId id;
    {
        std::lock_guard lock(queue_->mutex);
        id = queue_->nextId++;
        if (queue_->stopping) return id;
        queue_->timers.emplace(std::make_pair(uptime() + std::max(delay, Seconds(0)), id), std::move(task));
    }
    queue_->wake.notify_one();
    return id;
}

void ThreadScheduler::cancel(TimerId id) {
    std::lock_guard lock(queue_->mutex);
    auto& timers = queue_->timers;
    for (auto it = timers.begin(); it != timers.end(); ++it) {
        // A timer that the loop has already taken out is no longer found here and still runs.
        if (it->first.second == id) {
            timers.erase(it);
            return;
        }
    }
}

Seconds ThreadScheduler::now() const { return uptime(); }

bool ThreadScheduler::isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

} // namespace tovi
