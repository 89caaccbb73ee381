#include "input/TrackpadGestures.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace tovi {
namespace {

using G = TrackpadGestures::Gesture;
using Output = TrackpadGestures::Output;

const Output nothing = Output::none();
const Output silence = Output::silenced();

// Three fingers side by side, 60 pt apart.
const InputPoint starts[] = {{100, 300}, {160, 300}, {220, 300}, {280, 300}, {340, 300}};

InputPoint offset(InputPoint p, double dx, double dy) { return {p.x + dx, p.y + dy}; }

struct Hand {
    TrackpadGestures g;
    double t = 0;

    // Lands fingers 1...n at `times`; returns the answer of the last landing.
    Output land(std::initializer_list<double> times, bool holding = false) {
        Output last;
        int id = 1;
        for (double at : times) {
            t = at;
            last = g.down(id, starts[id - 1], at, holding);
            ++id;
        }
        return last;
    }
    // Moves the fingers by (dx, dy) each in `steps` equal steps of `dt` seconds.
    void move(std::initializer_list<int> ids, double dx, double dy, int steps = 5, double dt = 0.01) {
        for (int s = 1; s <= steps; ++s) {
            t += dt;
            for (int id : ids) {
                g.moved(id, offset(starts[id - 1], dx * s / steps, dy * s / steps), t);
            }
        }
    }
    // Lifts finger `id` where it now is (moved by dx, dy from its start).
    Output lift(int id, double dx = 0, double dy = 0) { return g.up(id, offset(starts[id - 1], dx, dy), t); }
};

TEST(TrackpadGestures, armsOnlyForThreeFingersLandingTogether) {
    Hand together;
    EXPECT_EQ(together.g.down(1, starts[0], 0.00, false), nothing);
    EXPECT_EQ(together.g.down(2, starts[1], 0.05, false), nothing);
    EXPECT_EQ(together.g.down(3, starts[2], 0.10, false), silence);
    EXPECT_TRUE(together.g.silent);
    together.move({1, 2, 3}, 0, -50);
    EXPECT_EQ(together.lift(1, 0, -50), Output::decided(G::swipeUp, 3));
    EXPECT_EQ(together.lift(2, 0, -50), nothing); // decided once
    EXPECT_EQ(together.lift(3, 0, -50), nothing);

    Hand slow;
    EXPECT_EQ(slow.land({0.00, 0.10, 0.20}), silence); // silenced, but not armed
    slow.move({1, 2, 3}, 0, -50);
    EXPECT_EQ(slow.lift(1, 0, -50), nothing);

    Hand travelled;
    travelled.land({0.00, 0.01});
    travelled.g.moved(1, offset(starts[0], 30, 0), 0.02);
    EXPECT_EQ(travelled.g.down(3, starts[2], 0.03, false), nothing);
    travelled.move({1, 2, 3}, 0, -50);
    EXPECT_EQ(travelled.lift(1, 0, -50), nothing);

    Hand holding;
    EXPECT_EQ(holding.land({0.00, 0.01, 0.02}, true), nothing);
    EXPECT_FALSE(holding.g.silent);
    holding.move({1, 2, 3}, 0, -50);
    EXPECT_EQ(holding.lift(1, 0, -50), nothing);

    // A new sequence starts when a finger lands with none down: silence again.
    holding.lift(2);
    holding.lift(3);
    EXPECT_EQ(together.land({1.00, 1.01, 1.02}), silence);
}

TEST(TrackpadGestures, swipesByDistanceAndByFlick) {
    struct Case {
        const char* name;
        double dx, dy;
        int steps; // move reports 10 ms apart
        Output expected;
    };
    const Case cases[] = {
        {"up 50", 0, -50, 5, Output::decided(G::swipeUp, 3)},
        {"down 50", 0, 50, 5, Output::decided(G::swipeDown, 3)},
        {"left 45", -45, 0, 5, Output::decided(G::swipeLeft, 3)},
        {"right 40", 40, 0, 5, Output::decided(G::swipeRight, 3)},
        {"flick 35 at 700 pt/s", 0, -35, 5, Output::decided(G::swipeUp, 3)},
        {"35 at 300 pt/s", 0, -35, 12, nothing},
        {"19 at 1900 pt/s", 0, -19, 1, nothing}, // fast, but under the flick distance
        {"40 right 35 down: no clear axis", 40, 35, 5, nothing},
        {"40 right 30 down", 40, 30, 5, Output::decided(G::swipeRight, 3)},
    };
    for (const auto& c : cases) {
        Hand hand;
        hand.land({0.00, 0.01, 0.02});
        hand.move({1, 2, 3}, c.dx, c.dy, c.steps);
        EXPECT_EQ(hand.lift(2, c.dx, c.dy), c.expected) << c.name;
    }
}

TEST(TrackpadGestures, everyArmedFingerMustTakePart) {
    // One finger stays while two move 60 pt right: the centroid moves 40 pt, the still finger 0.
    // The swipe fails and the spread of the fingers decides: 40 pt mean shrinks to 26.7 pt.
    Hand hand;
    hand.land({0.00, 0.01, 0.02});
    hand.move({1, 2}, 60, 0);
    EXPECT_EQ(hand.lift(1, 60, 0), Output::decided(G::pinch, 3));
}

TEST(TrackpadGestures, extraFingers) {
    Hand four;
    four.land({0.00, 0.01, 0.02});
    EXPECT_EQ(four.g.down(4, starts[3], 0.05, false), nothing);
    four.move({1, 2, 3, 4}, 0, -50);
    EXPECT_EQ(four.lift(1, 0, -50), Output::decided(G::swipeUp, 4));

    // A fourth finger that stays does not count.
    Hand still;
    still.land({0.00, 0.01, 0.02, 0.05});
    still.move({1, 2, 3}, 0, -50);
    EXPECT_EQ(still.lift(1, 0, -50), Output::decided(G::swipeUp, 3));

    // A fourth finger moving against the swipe spoils it.
    Hand against;
    against.land({0.00, 0.01, 0.02, 0.05});
    against.move({1, 2, 3}, 0, -50);
    against.g.moved(4, offset(starts[3], 0, 30), against.t);
    EXPECT_EQ(against.lift(1, 0, -50), nothing);

    Hand five;
    five.land({0.00, 0.01, 0.02, 0.03, 0.04});
    five.move({1, 2, 3, 4, 5}, 0, -50);
    EXPECT_EQ(five.lift(1, 0, -50), nothing);
}

TEST(TrackpadGestures, pinchAndSpreadByMeanDistance) {
    const InputPoint centre{300, 300};
    const auto around = [&](int i, double radius) {
        const double angle = std::numbers::pi / 2 + i * 2 * std::numbers::pi / 3;
        return InputPoint{centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)};
    };
    struct Case {
        double radius;
        Output expected;
    };
    for (const auto& c : {Case{70, Output::decided(G::pinch, 3)}, Case{75, Output::decided(G::pinch, 3)},
                          Case{130, Output::decided(G::spread, 3)}, Case{120, nothing}, Case{100, nothing}}) {
        TrackpadGestures g;
        for (int i = 0; i < 3; ++i) g.down(i + 1, around(i, 100), 0.01 * i, false);
        for (int i = 0; i < 3; ++i) g.moved(i + 1, around(i, c.radius), 0.2);
        EXPECT_EQ(g.up(1, around(0, c.radius), 0.2), c.expected) << "radius " << c.radius;
    }
}

TEST(TrackpadGestures, cancelledFingers) {
    Hand early;
    early.land({0.00, 0.01});
    early.g.cancel(2);
    early.g.down(2, starts[1], 0.02, false);
    EXPECT_EQ(early.g.down(3, starts[2], 0.03, false), silence); // silenced but never armed
    early.move({1, 2, 3}, 0, -50);
    EXPECT_EQ(early.lift(1, 0, -50), nothing);

    Hand late;
    late.land({0.00, 0.01, 0.02});
    late.move({1, 2, 3}, 0, -50);
    late.g.cancel(3);
    EXPECT_EQ(late.lift(1, 0, -50), nothing);

    TrackpadGestures unknown;
    unknown.cancel(7);
    unknown.moved(7, {0, 0}, 0);
    EXPECT_EQ(unknown.up(7, {0, 0}, 0), nothing);
}

TEST(TrackpadGestures, namesAndRecords) {
    EXPECT_EQ(TrackpadGestures::gestureNamed("spread"), G::spread);
    EXPECT_EQ(TrackpadGestures::gestureNamed("SwipeUp"), std::nullopt);
    const auto record = TrackpadGestures::record(G::swipeLeft, 3);
    EXPECT_EQ(record.gesture, TrackpadGesture::swipeLeft);
    EXPECT_EQ(record.fingers, 3);
}

} // namespace
} // namespace tovi
