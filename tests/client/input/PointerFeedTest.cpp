/*
 * Checks who controls the pointer, when a pointer sprite is drawn and where, and how the trackpad
 * cursor picks up a new starting point. PointerFeed combines what the device sent with what the
 * Mac reports: sending takes control here, and a report that is not ignored as an echo moves it
 * elsewhere and may raise the reseed count. PadCursor compares that count with the last one it saw
 * to decide whether to jump to the anchor. Times are passed in as plain seconds, so no test has to
 * wait.
 */
#include "input/PadCursor.h"
#include "input/PointerFeed.h"
#include "input/PointerPresence.h"

#include <gtest/gtest.h>

namespace tovi {
namespace {

using Control = PointerPresence::Control;
using Origin = PointerPresence::Origin;
using Sent = PointerFeedState::Sent;

// The own and Mac points differ on purpose, so that a wrong choice between them shows in the
// result.
PointerPresence presence(Control control, Origin origin, bool portrait = true) {
    PointerPresence p;
    p.streaming = true;
    p.control = control;
    p.origin = origin;
    p.portrait = portrait;
    p.own = InputPoint{0.3, 0.4};
    p.mac = InputPoint{0.7, 0.8};
    return p;
}

TEST(PointerPresence, spriteAndRecentring) {
    const InputPoint own{0.3, 0.4};
    const InputPoint mac{0.7, 0.8};
    struct Case {
        const char* name;
        PointerPresence p;
        double now;
        std::optional<InputPoint> sprite;
        bool recentres;
    };
    auto notStreaming = presence(Control::here, Origin::pictureTrackpad);
    notStreaming.streaming = false;
    // With control elsewhere the sprite depends on macInside and on a known Mac position; the two
    // copies below change one of these at a time.
    auto macOutside = presence(Control::elsewhere, Origin::none);
    auto macInside = macOutside;
    macInside.macInside = true;
    auto macUnknown = macInside;
    macUnknown.mac.reset();
    auto lifted = presence(Control::here, Origin::trackpad);
    // A linger of 2 s after a lift at 10 keeps the sprite up to and including 12; at 12.001 it is
    // gone.
    lifted.trackpadLinger = 2;
    lifted.trackpadLiftedAt = 10;
    // Without a linger the lift time has no effect: the sprite is still there at 1000.
    auto noLinger = presence(Control::here, Origin::trackpad);
    noLinger.trackpadLiftedAt = 10;
    auto pencilShows = presence(Control::here, Origin::pencil);
    pencilShows.pencilShowsPointer = true;
    auto noOwn = presence(Control::here, Origin::pictureTrackpad);
    noOwn.own.reset();
    // The trackpad origin shows the sprite only in portrait, while the picture trackpad also shows
    // it in landscape.
    const Case cases[] = {
        {"not streaming", notStreaming, 0, std::nullopt, false},
        {"mac outside", macOutside, 0, std::nullopt, false},
        {"mac inside", macInside, 0, mac, false},
        {"mac inside, no position", macUnknown, 0, std::nullopt, false},
        {"trackpad landscape", presence(Control::here, Origin::trackpad, false), 0, std::nullopt, false},
        {"trackpad portrait", presence(Control::here, Origin::trackpad), 0, own, true},
        {"1 s after lifting", lifted, 11, own, true},
        {"at the linger's end", lifted, 12, own, true},
        {"2.001 s after lifting", lifted, 12.001, std::nullopt, false},
        {"no linger", noLinger, 1000, own, true},
        {"picture trackpad", presence(Control::here, Origin::pictureTrackpad, false), 0, own, true},
        {"pencil hidden", presence(Control::here, Origin::pencil), 0, std::nullopt, false},
        {"pencil shown", pencilShows, 0, own, true},
        {"no origin", presence(Control::here, Origin::none), 0, std::nullopt, false},
        {"no own pointer", noOwn, 0, std::nullopt, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.p.sprite(c.now), c.sprite) << c.name;
        // Recentring follows the device's own pointer only. The "mac inside" case has a sprite and
        // still does not recentre.
        EXPECT_EQ(c.p.recentresOnNewFrame(c.now), c.recentres) << c.name;
    }
    // The end is the lift plus the linger, 10 + 2 = 12. Once that has passed, or when there is no
    // linger, there is no end left to wait for.
    EXPECT_EQ(lifted.lingerEndsAt(11), 12.0);
    EXPECT_EQ(lifted.lingerEndsAt(12.5), std::nullopt);
    EXPECT_EQ(noLinger.lingerEndsAt(11), std::nullopt);
}

TEST(PointerPresence, liftingTheLastFingerStartsTheLinger) {
    PointerPresence p;
    p.setFingersOnTrackpad(2, 1.0);
    EXPECT_FALSE(p.trackpadLiftedAt);
    p.setFingersOnTrackpad(0, 2.0);
    EXPECT_EQ(p.trackpadLiftedAt, 2.0);
    p.setFingersOnTrackpad(0, 3.0); // already zero: the lift time stays
    EXPECT_EQ(p.trackpadLiftedAt, 2.0);
    // A new touch clears the lift time, so the linger cannot run out under a finger.
    p.setFingersOnTrackpad(1, 4.0);
    EXPECT_FALSE(p.trackpadLiftedAt);
}

TEST(PointerFeed, sentTakesControlAndRemembers) {
    PointerFeed feed;
    // The first call takes control and returns true; the two further down find control already
    // here and return false. An event of kind other carries no position, so anchor and recent stay
    // empty.
    EXPECT_TRUE(feed.sent(Sent::other(), 1.0));
    auto state = feed.state();
    EXPECT_EQ(state.control, Control::here);
    EXPECT_FALSE(state.anchor);
    EXPECT_TRUE(state.recent.empty());

    EXPECT_FALSE(feed.sent(Sent::pointer({0.1, 0.2}), 1.0));
    // A scroll is remembered in recent but does not move the anchor, which stays at the last
    // pointer position.
    EXPECT_FALSE(feed.sent(Sent::scroll({0.5, 0.5}), 1.5));
    state = feed.state();
    EXPECT_EQ(state.anchor, (InputPoint{0.1, 0.2}));
    EXPECT_EQ(state.recentPoints(4.0), (std::vector<InputPoint>{{0.1, 0.2}, {0.5, 0.5}})); // exactly 3 s old counts
    EXPECT_EQ(state.recentPoints(4.01), (std::vector<InputPoint>{{0.5, 0.5}}));

    feed.sent(Sent::pointer({0.9, 0.9}), 5.0); // 3.5 s after the last: the old entries go first
    EXPECT_EQ(feed.state().recent, (std::vector<PointerFeedState::Recent>{{5.0, {0.9, 0.9}}}));

    EXPECT_EQ(Sent::of(InputEvent{InputEvent::Pointer{PointerAction::leftDown, 0.2, 0.3}}).kind, Sent::Kind::pointer);
    EXPECT_EQ(Sent::of(InputEvent{InputEvent::ScrollGesture{ScrollPhase::began, 0.2, 0.3}}).kind, Sent::Kind::scroll);
    EXPECT_EQ(Sent::of(InputEvent{InputEvent::Scroll{0.2, 0.3, 0, 0.1}}).point, (InputPoint{0.2, 0.3}));
    EXPECT_EQ(Sent::of(InputEvent{InputEvent::Key{4, true, 0}}).kind, Sent::Kind::other);
}

TEST(PointerFeed, recentListIsBounded) {
    PointerFeed feed;
    // All 2000 events fall within 2 s, so none is old enough to be dropped for its age and only
    // the size limit can trim the list.
    for (int i = 0; i < 2000; ++i) feed.sent(Sent::scroll({i / 2000.0, 0}), i * 0.001);
    const auto state = feed.state();
    // An ASSERT, because front() and back() below need a list that is not empty. The oldest go
    // first: with 1024 kept, the front is event 2000 - 1024 = 976.
    ASSERT_EQ(state.recent.size(), PointerFeedState::recentLimit);
    EXPECT_EQ(state.recent.back().point.x, 1999 / 2000.0);
    EXPECT_EQ(state.recent.front().point.x, (2000 - 1024) / 2000.0);
}

TEST(PointerFeed, reportsReseedTheAnchorAndEchoesAreIgnoredWhileCarrying) {
    PointerFeed feed;
    feed.sent(Sent::pointer({0.5, 0.5}), 10.0);
    feed.sent(Sent::pointer({0.6, 0.5}), 10.1);

    // Carried over a path change: the Mac echoing the device's own positions changes nothing.
    feed.pathMoved();
    EXPECT_TRUE(feed.state().carrying);
    EXPECT_FALSE(feed.received(MacPointer{0.6015, 0.4985, true, 3}, 10.2)); // the anchor, within 0.002
    EXPECT_FALSE(feed.received(MacPointer{0.5, 0.5019, true, 3}, 10.2));     // an earlier sent point
    EXPECT_EQ(feed.state().control, Control::here);
    EXPECT_EQ(feed.state().reseeds, 0);

    // The Mac's own mouse moved: control goes elsewhere and the trackpad re-seeds.
    EXPECT_TRUE(feed.received(MacPointer{0.2, 0.3, true, 4}, 10.3));
    auto state = feed.state();
    EXPECT_FALSE(state.carrying);
    EXPECT_EQ(state.control, Control::elsewhere);
    EXPECT_EQ(state.mac, (InputPoint{0.2, 0.3}));
    EXPECT_TRUE(state.macInside);
    EXPECT_EQ(state.anchor, (InputPoint{0.2, 0.3}));
    EXPECT_EQ(state.reseeds, 1);

    // Same position again while elsewhere: no new re-seed; a new position is one.
    feed.received(MacPointer{0.2, 0.3, false, 4}, 10.4);
    EXPECT_EQ(feed.state().reseeds, 1);
    EXPECT_FALSE(feed.state().macInside);
    feed.received(MacPointer{0.25, 0.3, true, 4}, 10.5);
    EXPECT_EQ(feed.state().reseeds, 2);

    // Not carrying: even a report on the anchor hands control back (and counts, control was here).
    feed.sent(Sent::pointer({0.4, 0.4}), 11.0);
    feed.received(MacPointer{0.4, 0.4, true, 5}, 11.1);
    EXPECT_EQ(feed.state().control, Control::elsewhere);
    EXPECT_EQ(feed.state().reseeds, 3);

    // A report without a usable position (the pointer left the picture) leaves the anchor and
    // the Mac's last point; only its inside flag goes.
    feed.received(MacPointer{std::nullopt, 0.1, true, 5}, 11.2);
    EXPECT_EQ(feed.state().anchor, (InputPoint{0.4, 0.4}));
    EXPECT_EQ(feed.state().mac, (InputPoint{0.4, 0.4}));
    EXPECT_FALSE(feed.state().macInside);
    EXPECT_EQ(feed.state().reseeds, 3);

    // Path change while elsewhere carries nothing.
    feed.pathMoved();
    EXPECT_FALSE(feed.state().carrying);
}

TEST(PointerFeed, resetKeepsTheReseedCountSoTheTrackpadNeverMissesOne) {
    PointerFeed feed;
    PadCursor pad;
    feed.sent(Sent::pointer({0.5, 0.5}), 1.0);
    feed.received(MacPointer{0.9, 0.1, true, 1}, 1.1);
    // The seed hands out anchor and count together, and follow moves the pad only when the count
    // differs from the one it has seen.
    auto seed = feed.seed();
    EXPECT_TRUE(pad.follow(seed.anchor, seed.reseeds));
    EXPECT_EQ(pad.cursor, (InputPoint{0.9, 0.1}));
    EXPECT_FALSE(pad.follow(seed.anchor, seed.reseeds)); // seen already

    // Everything goes back to its default except the count. Were it to restart at 0, the next
    // report would bring it to 1, which the pad has already seen, and the pad would ignore the new
    // anchor.
    feed.reset();
    PointerFeedState expected;
    expected.reseeds = 1;
    EXPECT_EQ(feed.state(), expected);

    // The next session's first report counts on from 1, so the pad re-seeds again.
    feed.received(MacPointer{1.4, -0.2, true, 1}, 2.0);
    seed = feed.seed();
    EXPECT_EQ(seed.reseeds, 2);
    EXPECT_TRUE(pad.follow(seed.anchor, seed.reseeds));
    EXPECT_EQ(pad.cursor, (InputPoint{1.0, 0.0})); // clamped into the picture

    // A count change without an anchor is taken as seen but moves nothing.
    PadCursor fresh;
    EXPECT_FALSE(fresh.follow(std::nullopt, 5));
    EXPECT_EQ(fresh.reseedsSeen, 5);
}

} // namespace
} // namespace tovi
