// Pointer pacing in virtual time: one move per 8 ms, the newest position winning, and motion
// always ahead of the click, key or gesture after it.

#include <gtest/gtest.h>

#include "session/InputPacer.h"

namespace tovi {
namespace {

InputEvent move(double x) { return {InputEvent::Pointer{PointerAction::move, x, x}}; }
InputEvent press(double x) { return {InputEvent::Pointer{PointerAction::leftDown, x, x}}; }
InputEvent key() { return {InputEvent::Key{4, true, 0}}; }

struct InputPacerTest : ::testing::Test {
    ManualScheduler network;
    std::vector<std::pair<double, InputEvent>> sent; // time (ms) and event
    int notes = 0;
    double skew = 0; // the media clock ahead of the queue's timers (a late queue)
    InputPacer pacer{network, {[this](const InputEvent& e) { sent.emplace_back(ms(), e); },
                               [this](const InputEvent&) { ++notes; }, [this] { return network.now().count() + skew; }}};

    double ms() const { return std::round(network.now().count() * 1000 * 10) / 10; }
    void at(double milliseconds) { network.advance(Seconds(milliseconds / 1000) - network.now()); }
};

TEST_F(InputPacerTest, ABurstOfMovesAtOneMillisecondGivesOneMovePerEightWithTheLastPositionWinning) {
    // Half a millisecond off the grid, so no move arrives at the very moment of a flush.
    at(100);
    pacer.input(move(0));
    for (int i = 1; i <= 40; ++i) {
        at(99.5 + i);
        pacer.input(move(i / 100.0));
    }
    at(200);
    // The first move leaves at once; then one every 8 ms, each carrying the newest position.
    std::vector<double> times;
    for (const auto& [t, e] : sent) times.push_back(t);
    EXPECT_EQ(times, (std::vector<double>{100, 108, 116, 124, 132, 140}));
    EXPECT_EQ(sent[1].second, move(0.08)); // the move of 107.5 ms; those of 100.5 to 106.5 were replaced
    EXPECT_EQ(sent.back().second, move(0.40)); // the last position reaches the Mac
    EXPECT_EQ(notes, 41);                       // every event is noted in the feed, paced or not
    EXPECT_EQ(network.pendingTimers(), 0u);
}

TEST_F(InputPacerTest, AClickBetweenMovesIsSentAfterThePendingMoveAndTheFlushThenSendsNothing) {
    at(100);
    pacer.input(move(0.1));
    at(102);
    pacer.input(move(0.2));
    at(103);
    pacer.input(press(0.3));
    pacer.input(key());
    at(120);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[1], std::make_pair(103.0, move(0.2)));
    EXPECT_EQ(sent[2].second, press(0.3));
    EXPECT_EQ(sent[3].second, key());
}

TEST_F(InputPacerTest, AMoveAfterTheDueTimeGoesAtOnceAndTheOlderPendingOneIsDiscarded) {
    at(100);
    pacer.input(move(0.1));
    at(104);
    pacer.input(move(0.2)); // waits for the flush at 108
    skew = 0.005;           // the queue is late: the media clock reads 109 before the flush ran
    pacer.input(move(0.3));
    at(130);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].second, move(0.3));
}

TEST_F(InputPacerTest, FlushingBeforeAGestureAndResettingAtTheEnd) {
    at(100);
    pacer.input(move(0.1));
    at(101);
    pacer.input(move(0.2));
    EXPECT_TRUE(pacer.movePending());
    pacer.flush();
    EXPECT_EQ(sent.size(), 2u);
    at(104);
    pacer.input(move(0.3)); // within 8 ms of the flushed move
    pacer.reset();           // the session ended: the waiting move is dropped
    at(130);
    EXPECT_EQ(sent.size(), 2u);
}

} // namespace
} // namespace tovi
