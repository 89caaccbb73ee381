/*
 * Checks two schedulers that run posted tasks and delayed timers. ManualScheduler runs work only
 * as the test advances its virtual clock, so its results are exact. ThreadScheduler runs work on a
 * thread of its own, so its tests wait on promises and use time margins. The last three tests
 * cover its end of life, including when its own work destroys it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "tovi/core/Scheduler.h"

using namespace tovi;
using namespace std::chrono_literals;

TEST(ManualScheduler, RunsTimersInDueOrderInVirtualTime) {
    ManualScheduler scheduler;
    std::vector<std::string> ran;
    scheduler.after(Seconds(10), [&] { ran.push_back("10s"); });
    const auto cancelled = scheduler.after(Seconds(5), [&] { ran.push_back("cancelled"); });
    scheduler.after(Seconds(2), [&] {
        ran.push_back("2s");
        // Work added while advance is running still belongs to that advance. The new timer counts
        // from the virtual 2 s and is due at 3 s, within the 9.5 s.
        scheduler.post([&] { ran.push_back("posted at 2s"); });
        scheduler.after(Seconds(1), [&] { ran.push_back("3s"); });
    });
    scheduler.cancel(cancelled);
    scheduler.advance(Seconds(9.5));
    EXPECT_EQ(ran, (std::vector<std::string>{"2s", "posted at 2s", "3s"}));
    EXPECT_DOUBLE_EQ(scheduler.now().count(), 9.5);
    // 9.5 + 0.5 reaches 10 s exactly, and a timer due at the current moment runs.
    scheduler.advance(Seconds(0.5));
    EXPECT_EQ(ran.back(), "10s");
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
}

TEST(ThreadScheduler, RunsInOrderOnItsThreadAndFiresTimers) {
    ThreadScheduler queue("test.queue");
    std::vector<int> order;
    std::promise<void> done;
    // The vector has no lock: only the queue's thread writes it, and the test reads it after
    // waiting on the promise, which orders the two.
    for (int i = 0; i < 100; ++i) queue.post([&, i] { order.push_back(i); });
    const auto start = uptime();
    std::atomic<bool> cancelledRan{false};
    const auto id = queue.after(Seconds(0.01), [&] { cancelledRan = true; });
    queue.cancel(id);
    queue.after(Seconds(0.05), [&] {
        EXPECT_TRUE(queue.isCurrent());
        done.set_value();
    });
    ASSERT_EQ(done.get_future().wait_for(5s), std::future_status::ready);
    // Allows 5 ms of clock tolerance below the 50 ms delay.
    EXPECT_GE((uptime() - start).count(), 0.045);
    EXPECT_FALSE(cancelledRan);
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
}

TEST(ThreadScheduler, DropsQueuedWorkWhenDestroyed) {
    std::atomic<int> ran{0};
    {
        ThreadScheduler queue("test.drop");
        // Destruction must not wait for this timer, or the test would take 30 seconds.
        queue.after(Seconds(30), [&] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 0);
}

TEST(ThreadScheduler, MayBeDestroyedFromItsOwnTask) {
    auto queue = std::make_unique<ThreadScheduler>("test.self");
    std::promise<void> destroyed;
    std::atomic<bool> laterRan{false};
    queue->post([&] {
        // Posted before the reset, so it is waiting in the queue when the queue is destroyed.
        queue->post([&] { laterRan = true; });
        queue.reset();
        // The running closure is used after its queue is gone, so the scheduler must keep the task
        // alive until it returns.
        destroyed.set_value();
    });
    ASSERT_EQ(destroyed.get_future().wait_for(5s), std::future_status::ready);
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(laterRan);
}

// A task or a timer may hold the queue's last reference (a connection's handle that keeps its
// session's queue): once it has run and is released, the queue goes on its own thread and drops
// its other work.
TEST(ThreadScheduler, GoesWhenTheWorkHoldingItsLastReferenceIsReleased) {
    for (const bool timer : {false, true}) {
        SCOPED_TRACE(timer ? "timer" : "task");
        auto queue = std::make_shared<ThreadScheduler>("test.last");
        auto sentinel = std::make_shared<int>(0);
        // The pending timer becomes the sentinel's only owner, so this expires exactly when that
        // timer's closure is destroyed.
        const std::weak_ptr<int> watch = sentinel;
        queue->after(Seconds(30), [sentinel = std::move(sentinel)] {});
        std::promise<void> go;
        // The task blocks until go is set, which happens after the test has dropped its own
        // reference. The last one is therefore released on the queue's thread.
        Scheduler::Task last = [keep = queue, released = go.get_future().share()] { released.wait(); };
        if (timer) queue->after(Seconds(0), std::move(last));
        else queue->post(std::move(last));
        queue.reset();
        go.set_value();
        // Polls for at most 500 × 10 ms = 5 s.
        for (int i = 0; i < 500 && !watch.expired(); ++i) std::this_thread::sleep_for(10ms);
        EXPECT_TRUE(watch.expired()) << "the queue went and dropped its other work";
    }
}
