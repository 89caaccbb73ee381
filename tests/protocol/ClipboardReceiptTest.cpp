/*
 * Exercises the receipt that tells whether a clipboard send arrived: start() hands out 16 random
 * bytes, and pong() confirms the send when the same bytes come back. Time comes from a
 * ManualScheduler, so waits run out exactly when a test advances it. A receipt can end up
 * confirmed, late, or late and then confirmed. Starting again replaces whatever was pending.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "tovi/settings/ClipboardReceipt.h"

using namespace tovi;

namespace {

// Receipts 1…16, 2…17, … so that each start is told apart.
struct Counting {
    std::uint8_t next = 1;
    bool operator()(std::span<std::uint8_t> bytes) {
        std::uint8_t value = next++;
        for (auto& byte : bytes) byte = value++;
        return true;
    }
};

// The callbacks capture this, so a Fixture must stay where it was built and not be copied or
// moved. The scheduler is declared before the receipt and is therefore destroyed after it, which
// the receipt needs because it cancels its timer on teardown.
struct Fixture {
    ManualScheduler scheduler;
    ClipboardReceipt receipt{scheduler, Counting{}};
    int confirmed = 0;
    int late = 0;
    Fixture() {
        receipt.onConfirmed = [this] { ++confirmed; };
        receipt.onLate = [this] { ++late; };
    }
};

} // namespace

TEST(ClipboardReceipt, MatchingPongConfirmsWithinTheWait) {
    Fixture f;
    const auto ping = f.receipt.start(1500);
    ASSERT_EQ(ping.size(), 16u);
    EXPECT_TRUE(f.receipt.pending());

    Bytes other = ping;
    // Changes the last byte alone, from 16 to 17, so a comparison that stopped early would be
    // caught.
    other[15] ^= 1;
    EXPECT_FALSE(f.receipt.pong(other));
    EXPECT_FALSE(f.receipt.pong(ByteView(ping).first(8))); // not a receipt at all
    Bytes longer = ping;
    longer.push_back(0);
    EXPECT_FALSE(f.receipt.pong(longer));

    // A round trip of 1500 ms allows 6 s, so 5.9 s is just inside the wait.
    f.scheduler.advance(Seconds(5.9));
    EXPECT_TRUE(f.receipt.pong(ping));
    EXPECT_EQ(f.confirmed, 1);
    EXPECT_FALSE(f.receipt.pending());
    EXPECT_FALSE(f.receipt.pong(ping)); // confirmed once only
    // Confirming has to cancel the timer too; otherwise the late callback would fire here.
    f.scheduler.advance(Seconds(60));
    EXPECT_EQ(f.late, 0);
    EXPECT_EQ(f.scheduler.pendingTimers(), 0u);
}

TEST(ClipboardReceipt, WaitRunsOutAfterFourSecondsOrFourRoundTrips) {
    const std::vector<std::pair<std::optional<std::int64_t>, double>> cases{
        {std::nullopt, 4}, {800, 4}, {2500, 10}};
    for (const auto& [rtt, wait] : cases) {
        Fixture f;
        const auto ping = f.receipt.start(rtt);
        // Stops just short of the limit and then steps onto it, which pins the moment to within
        // 0.01 s.
        f.scheduler.advance(Seconds(wait - 0.01));
        EXPECT_EQ(f.late, 0) << wait;
        f.scheduler.advance(Seconds(0.01));
        EXPECT_EQ(f.late, 1) << wait;
        EXPECT_TRUE(f.receipt.late());
        // A confirmation after the wait still counts.
        EXPECT_TRUE(f.receipt.pong(ping));
        EXPECT_EQ(f.confirmed, 1);
    }
}

TEST(ClipboardReceipt, NextSendReplacesThePendingReceipt) {
    Fixture f;
    const auto first = f.receipt.start(std::nullopt);
    f.scheduler.advance(Seconds(3));
    const auto second = f.receipt.start(std::nullopt);
    ASSERT_NE(first, second);
    EXPECT_FALSE(f.receipt.pong(first));
    // The clock now reads 6.5 s. The first wait would have ended at 4 s, while the second began at
    // 3 s and ends at 7 s.
    f.scheduler.advance(Seconds(3.5)); // the first wait would have run out here
    EXPECT_EQ(f.late, 0);
    f.scheduler.advance(Seconds(0.5));
    EXPECT_EQ(f.late, 1);
    EXPECT_TRUE(f.receipt.pong(second));
}

TEST(ClipboardReceipt, NoRandomBytesCountsAsNotSent) {
    ManualScheduler scheduler;
    bool works = false;
    // The source fills the buffer even when it reports failure, so start() has to go by the
    // returned flag and not by the bytes. Capturing works by reference lets the test repair the
    // source later.
    ClipboardReceipt receipt(scheduler, [&](std::span<std::uint8_t> bytes) {
        std::fill(bytes.begin(), bytes.end(), 7);
        return works;
    });
    int late = 0;
    receipt.onLate = [&] { ++late; };
    EXPECT_TRUE(receipt.start(std::nullopt).empty());
    EXPECT_FALSE(receipt.pending());
    EXPECT_TRUE(receipt.late());
    EXPECT_EQ(late, 0); // told on the scheduler, not inside start
    scheduler.advance(Seconds(0));
    EXPECT_EQ(late, 1);
    scheduler.advance(Seconds(60));
    EXPECT_EQ(late, 1);

    // A send that replaces the failed one before its note was told silences it.
    EXPECT_TRUE(receipt.start(std::nullopt).empty());
    // The failed start above has queued a late note that hasn't run yet. The successful start must
    // cancel it, or late would reach 2 after the advance below.
    works = true;
    const auto ping = receipt.start(std::nullopt);
    EXPECT_EQ(ping.size(), 16u);
    EXPECT_FALSE(receipt.late());
    EXPECT_TRUE(receipt.pong(ping));
    scheduler.advance(Seconds(60));
    EXPECT_EQ(late, 1);
}

TEST(ClipboardReceipt, SystemRandomAndTeardownCancelsTheWait) {
    ManualScheduler scheduler;
    int late = 0;
    {
        // Without a second argument the receipt uses its own random source, so the test can
        // compare sizes and inequality but not exact bytes. The inner scope destroys the receipt
        // while its wait is still running.
        ClipboardReceipt receipt(scheduler);
        receipt.onLate = [&] { ++late; };
        const auto a = receipt.start(std::nullopt);
        const auto b = receipt.start(std::nullopt);
        EXPECT_EQ(a.size(), 16u);
        EXPECT_NE(a, b);
    }
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
    scheduler.advance(Seconds(10));
    EXPECT_EQ(late, 0);
}
