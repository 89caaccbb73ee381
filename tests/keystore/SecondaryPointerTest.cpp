// The rules of one secondary press: who may start it, what follows it, and what ends it.
#include "PluginFunctions.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace {

struct Report {
    int32_t phase;
    double x, y;
    // The comparison of the coordinates is exact, with no tolerance, so expected values must be
    // the result of the same division.
    bool operator==(const Report&) const = default;
};

// Stands in for the app's handler: it records each report and plays back prepared answers. The
// monitor keeps a pointer to it, so it has to outlive the monitor.
struct Recorder {
    std::vector<Report> reports;
    std::deque<bool> answers;  // what the handler answers, in turn; true once they run out
    ToviSecondaryMonitor* releaseInside = nullptr;

    static bool handle(void* context, int32_t phase, double x, double y) {
        auto* self = static_cast<Recorder*>(context);
        self->reports.push_back({phase, x, y});
        // Releases the monitor from within its own callback, once. The field is cleared so that a
        // later report could not release it again.
        if (self->releaseInside != nullptr) {
            self->releaseInside->release(self->releaseInside);
            self->releaseInside = nullptr;
        }
        if (self->answers.empty()) return true;
        const bool answer = self->answers.front();
        self->answers.pop_front();
        return answer;
    }
};

// Only the addresses are used, as identities for two different windows.
const int windowA = 1, windowB = 2;

// Every event is placed in a window 200 wide and 100 high, and by default that window is the key
// one.
ToviSecondaryEvent event(int32_t kind, const void* window, double x, double y, bool key = true) {
    return {kind, window, key, x, y, 200, 100};
}

class SecondaryPointer : public ::testing::Test {
protected:
    void SetUp() override { monitor = ToviObserveSecondaryPointer(&Recorder::handle, &recorder); }
    void TearDown() override {
        // A test that has released the monitor itself sets the pointer to null, so it is not
        // released twice.
        if (monitor != nullptr) monitor->release(monitor);
    }
    bool offer(const ToviSecondaryEvent& e) { return monitor->offer(monitor, &e); }

    Recorder recorder;
    ToviSecondaryMonitor* monitor = nullptr;
};

}  // namespace

TEST_F(SecondaryPointer, AcceptedPressIsFollowedToItsReleaseWithUnclampedFractions) {
    EXPECT_TRUE(offer(event(ToviSecondaryEventDown, &windowA, 50, 25)));
    EXPECT_TRUE(offer(event(ToviSecondaryEventDragged, &windowA, 300, -10)));
    EXPECT_TRUE(offer(event(ToviSecondaryEventUp, &windowA, 300, -10)));
    // Idle again: a drag without a press is not reported.
    EXPECT_FALSE(offer(event(ToviSecondaryEventDragged, &windowA, 10, 10)));
    // Positions are divided by the window's size: 50 / 200 and 25 / 100 give 0.25 each, while 300
    // / 200 gives 1.5 and -10 / 100 gives -0.1. Values outside 0 to 1 are kept, since a drag may
    // leave the window.
    const std::vector<Report> expected = {{0, 0.25, 0.25}, {1, 1.5, -0.1}, {2, 1.5, -0.1}};
    EXPECT_EQ(recorder.reports, expected);
}

TEST_F(SecondaryPointer, OnlyTheKeyWindowMayStartAPressAndOnlyItsWindowContinuesIt) {
    EXPECT_FALSE(offer(event(ToviSecondaryEventDown, &windowA, 10, 10, false)));
    EXPECT_FALSE(offer(event(ToviSecondaryEventDown, nullptr, 10, 10)));
    ToviSecondaryEvent empty = event(ToviSecondaryEventDown, &windowA, 10, 10);
    // A fraction of a zero width has no meaning, so such a press is refused before the handler is
    // asked.
    empty.width = 0;
    EXPECT_FALSE(offer(empty));
    EXPECT_TRUE(recorder.reports.empty());

    EXPECT_TRUE(offer(event(ToviSecondaryEventDown, &windowA, 10, 10)));
    // The press on A is still being followed, yet events from B are neither taken nor reported.
    EXPECT_FALSE(offer(event(ToviSecondaryEventDragged, &windowB, 10, 10)));
    EXPECT_FALSE(offer(event(ToviSecondaryEventUp, &windowB, 10, 10)));
    EXPECT_EQ(recorder.reports.size(), 1u);
}

TEST_F(SecondaryPointer, DeclinedPressPassesAndLeavesNothingToFollow) {
    recorder.answers = {false};
    EXPECT_FALSE(offer(event(ToviSecondaryEventDown, &windowA, 10, 10)));
    EXPECT_FALSE(offer(event(ToviSecondaryEventDragged, &windowA, 20, 20)));
    EXPECT_FALSE(offer(event(ToviSecondaryEventUp, &windowA, 20, 20)));
    // The one report is the press itself. Since the handler declined it, the drag and the release
    // never reach the handler.
    EXPECT_EQ(recorder.reports.size(), 1u);
}

TEST_F(SecondaryPointer, DeclinedDragKeepsFollowingTheWindow) {
    recorder.answers = {true, false};
    EXPECT_TRUE(offer(event(ToviSecondaryEventDown, &windowA, 10, 10)));
    EXPECT_FALSE(offer(event(ToviSecondaryEventDragged, &windowA, 20, 20)));
    // The prepared answers have run out, so the handler says true again. The declined drag was
    // passed on, but it did not end the press.
    EXPECT_TRUE(offer(event(ToviSecondaryEventUp, &windowA, 20, 20)));
    EXPECT_EQ(recorder.reports.back().phase, ToviSecondaryUp);
}

TEST_F(SecondaryPointer, FollowedWindowLosingKeyReportsLostOnce) {
    EXPECT_TRUE(offer(event(ToviSecondaryEventDown, &windowA, 10, 10)));
    // B is not the followed window, so its loss of key changes nothing. The first call for A ends
    // the press, and the second finds nothing left to end.
    monitor->windowResignedKey(monitor, &windowB);
    EXPECT_EQ(recorder.reports.size(), 1u);
    monitor->windowResignedKey(monitor, &windowA);
    monitor->windowResignedKey(monitor, &windowA);
    ASSERT_EQ(recorder.reports.size(), 2u);
    EXPECT_EQ(recorder.reports[1], (Report{ToviSecondaryLost, 0, 0}));
    // The press is over once it is reported lost, so its later release is no longer taken.
    EXPECT_FALSE(offer(event(ToviSecondaryEventUp, &windowA, 10, 10)));
}

TEST_F(SecondaryPointer, ReleasingEndsTheObservationEvenFromInsideTheHandler) {
    EXPECT_TRUE(offer(event(ToviSecondaryEventDown, &windowA, 10, 10)));
    recorder.releaseInside = monitor;
    // The handler releases the monitor during this call, and offer must still return the handler's
    // answer, so the memory has to last until the handler is done.
    EXPECT_TRUE(offer(event(ToviSecondaryEventDragged, &windowA, 20, 20)));
    monitor = nullptr;  // freed on the way out of the handler
    EXPECT_EQ(recorder.reports.size(), 2u);

    // Without a handler there is nothing to report to, so no monitor is made.
    EXPECT_EQ(ToviObserveSecondaryPointer(nullptr, nullptr), nullptr);
}
