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
        scheduler.post([&] { ran.push_back("posted at 2s"); });
        scheduler.after(Seconds(1), [&] { ran.push_back("3s"); });
    });
    scheduler.cancel(cancelled);
    scheduler.advance(Seconds(9.5));
    EXPECT_EQ(ran, (std::vector<std::string>{"2s", "posted at 2s", "3s"}));
    EXPECT_DOUBLE_EQ(scheduler.now().count(), 9.5);
    scheduler.advance(Seconds(0.5));
    EXPECT_EQ(ran.back(), "10s");
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
}

TEST(ThreadScheduler, RunsInOrderOnItsThreadAndFiresTimers) {
    ThreadScheduler queue("test.queue");
    std::vector<int> order;
    std::promise<void> done;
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
    EXPECT_GE((uptime() - start).count(), 0.045);
    EXPECT_FALSE(cancelledRan);
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
}

TEST(ThreadScheduler, DropsQueuedWorkWhenDestroyed) {
    std::atomic<int> ran{0};
    {
        ThreadScheduler queue("test.drop");
        queue.after(Seconds(30), [&] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 0);
}

TEST(ThreadScheduler, MayBeDestroyedFromItsOwnTask) {
    auto queue = std::make_unique<ThreadScheduler>("test.self");
    std::promise<void> destroyed;
    std::atomic<bool> laterRan{false};
    queue->post([&] {
        queue->post([&] { laterRan = true; });
        queue.reset();
        destroyed.set_value();
    });
    ASSERT_EQ(destroyed.get_future().wait_for(5s), std::future_status::ready);
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(laterRan);
}
