// The tablet halves and the fold posture rules they read.

#include <gtest/gtest.h>

#include "screens/stream/DuoPosture.h"
#include "screens/stream/PortraitHalves.h"

namespace tovi {
namespace {

using Hinge = DuoPosture::Hinge;
using Pose = DuoPosture::Pose;

// Checks how a tablet window is split between picture and controls, and how hinge and fold become
// the input of that split. DuoEnvironment::read() moves the fold into the view's coordinates,
// DuoPosture::info() clips it into a FoldInfo, and PortraitHalves::compute() and
// DuoRules::clearing() work from that. A default FoldInfo means nothing is known, while this
// constant is a known answer without a fold, and the two lead to different splits.
const FoldInfo noFoldKnown{FoldInfo::Known{}};
FoldInfo foldAt(PhoneRect r) { return {FoldInfo::Known{r}}; }

TEST(PortraitHalves, PictureAndControlsByFold) {
    const auto tall = StreamLayout::portrait(StreamLayoutKind::portrait, false);
    const auto narrowTablet = StreamLayout::portrait(StreamLayoutKind::narrowPortrait, false);
    struct Case {
        const char* what;
        double w, h;
        PortraitMetrics metrics;
        FoldInfo fold;
        double aspect;
        double controlsHeight, picture, controlsTop;
    };
    // Known to have no fold, the window gives the picture the smaller of its fit and the room,
    // which is the height less the controls and 200: 1024 − 180 − 200 = 644, but 500 − 180 − 200 =
    // 120.
    const Case cases[] = {
        // The desktop's case: nothing known, two halves whatever the aspect.
        {"inferred", 768, 1024, tall, FoldInfo{}, 1.6, 180, 512, 512},
        {"inferred, wide aspect", 768, 1023, tall, FoldInfo{}, 9, 180, 512, 512},
        // room 644, fit round(752 / 1.6) + 16 = 486.
        {"known, no fold", 768, 1024, tall, noFoldKnown, 1.6, 180, 486, 486},
        {"vertical fold counts as none", 768, 1024, tall, foldAt({380, 0, 8, 1024}), 1.6, 180, 486, 486},
        // A very wide picture still gets 160 points, never more than the room.
        {"very wide aspect", 768, 1024, tall, noFoldKnown, 40, 180, 160, 160},
        {"room below 160", 768, 500, tall, noFoldKnown, 40, 180, 120, 120},
        {"no room", 768, 300, tall, noFoldKnown, 1.6, 180, 0, 0},
        // Split key rows: 10 + 62 + 20 + (44 + 8 + 44) + 16 = 204; room 496, fit round(583 / 1.6) + 16 = 380.
        {"narrow tablet 599 x 900", 599, 900, narrowTablet, noFoldKnown, 1.6, 204, 380, 380},
        {"narrow tablet inferred", 599, 900, narrowTablet, FoldInfo{}, 1.6, 204, 450, 450},
        // A horizontal fold: picture above its floored top, controls from its ceiled bottom.
        {"horizontal fold", 768, 1024, tall, foldAt({0, 500.6, 768, 20.2}), 1.6, 180, 500, 521},
        {"fold above the view", 768, 1024, tall, foldAt({0, -30, 768, 20}), 1.6, 180, 0, 0},
        {"fold past the bottom", 768, 1024, tall, foldAt({0, 1010, 768, 30}), 1.6, 180, 1010, 1024},
    };
    // Inferred halves round up: 1023 / 2 = 511.5 gives 512. A fold beyond the view is clamped: one
    // ending at −10 puts the controls at 0, one ending at 1040 puts them at 1024.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = PortraitHalves::compute(c.w, c.h, c.metrics, c.fold, c.aspect);
        EXPECT_EQ(r.controlsHeight, c.controlsHeight);
        EXPECT_EQ(r.pictureHeight, c.picture);
        EXPECT_EQ(r.controlsTop, c.controlsTop);
    }
}

TEST(PortraitHalves, PanelsKeepAUsableHeightInAShortWindow) {
    const auto narrow = StreamLayout::portrait(StreamLayoutKind::narrowPortrait, false);
    const auto tall = StreamLayout::portrait(StreamLayoutKind::portrait, false);
    struct Case {
        const char* what;
        double w, h;
        PortraitMetrics metrics;
        double panelTop;
    };
    const Case cases[] = {
        // Under the window bar: C + padTop + barHeight + 8.
        {"tall tablet", 768, 1024, tall, 512 + 12 + 78 + 8},
        {"narrow and tall", 420, 1000, narrow, 500 + 10 + 62 + 8},
        // 280 + 80 = 360 would leave 184; the panel starts at 560 − 16 − 300 instead.
        {"narrow and short", 440, 560, narrow, 244},
        {"just tall enough", 420, 792, narrow, 396 + 80}, // 792 − 16 − 300 = 476
        // Never above the picture's top margin.
        {"tiny", 300, 301, narrow, 8},
    };
    // The panel takes the higher of two places, under the bar or 16 + 300 above the bottom, but
    // stays at 8 or lower on the screen. For 300 × 301 the second place is −15, raised to 8; at
    // 792 both give 476.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = PortraitHalves::compute(c.w, c.h, c.metrics, FoldInfo{}, 1.6);
        EXPECT_EQ(r.panelTop, c.panelTop);
    }
}

TEST(DuoPosture, TheDesktopDefaultKnowsNothing) {
    const DuoEnvironment environment;
    const auto posture = environment.read(0, 0);
    EXPECT_EQ(posture, DuoPosture{});
    EXPECT_TRUE(posture.info({1280, 800}).inferred());
    EXPECT_EQ(posture.pose({1280, 800}), Pose::unknown);
    EXPECT_FALSE(DuoPosture::hidesStatusBar(posture.pose({1280, 800})));
    const auto bar = StreamLayout::bar(StreamLayoutKind::landscape);
    // With nothing known there is no fold to clear, so the bar comes back unchanged and no strip
    // width is set.
    const auto cleared = DuoRules::clearing(bar, posture.info({1180, 800}), 1180);
    EXPECT_EQ(cleared.bar, bar);
    EXPECT_EQ(cleared.stripWidth, std::nullopt);
    // Even a stand-in fold says nothing while the hinge is unknown.
    EXPECT_EQ((DuoEnvironment{Hinge::unknown, DuoEnvironment::StandIn{PhoneRect{400, 0, 20, 800}}}.read(0, 0)),
              DuoPosture{});
}

TEST(DuoPosture, StandInFoldInTheViewsCoordinates) {
    const DuoEnvironment environment{Hinge::partiallyOpen, DuoEnvironment::StandIn{PhoneRect{400, 0, 20, 800}}};
    const auto posture = environment.read(100, 50);
    // The view's origin is subtracted: 400 − 100 = 300 and 0 − 50 = −50, so the fold starts above
    // the view.
    EXPECT_EQ(posture.fold, (PhoneRect{300, -50, 20, 800}));
    // Clipped to the view's height: −50 to 750 becomes 0 to 700.
    EXPECT_EQ(posture.info({600, 700}), foldAt({300, 0, 20, 700}));
    EXPECT_EQ(posture.info({200, 700}), noFoldKnown) << "fold outside the view";
    // Opened flat or closed, the hinge overrides the rectangle: the answer is known and has no
    // fold.
    EXPECT_EQ((DuoPosture{Hinge::fullyOpen, PhoneRect{300, 0, 20, 700}}.info({600, 700})), noFoldKnown);
    EXPECT_EQ((DuoPosture{Hinge::closed, PhoneRect{300, 0, 20, 700}}.info({600, 700})), noFoldKnown);
    EXPECT_EQ((DuoEnvironment{Hinge::closed, DuoEnvironment::StandIn{}}.read(5, 5)), (DuoPosture{Hinge::closed, {}}));
}

TEST(DuoPosture, HingeNamesPosesAndStatusBar) {
    EXPECT_EQ(DuoPosture::hingeNamed("partiallyOpen"), Hinge::partiallyOpen);
    EXPECT_EQ(DuoPosture::hingeNamed("fullyOpen"), Hinge::fullyOpen);
    // An unlisted name gives no value, which is distinct from Hinge::unknown.
    EXPECT_EQ(DuoPosture::hingeNamed("open"), std::nullopt);
    struct Case {
        Hinge hinge;
        Pose wide, tall;
    };
    // Each known hinge state splits into two poses, the first for a window wider than high.
    const Case cases[] = {{Hinge::unknown, Pose::unknown, Pose::unknown},
                          {Hinge::partiallyOpen, Pose::book, Pose::laptop},
                          {Hinge::fullyOpen, Pose::flatLandscape, Pose::flatPortrait},
                          {Hinge::closed, Pose::closedSide, Pose::closedUpright}};
    for (const auto& c : cases) {
        EXPECT_EQ((DuoPosture{c.hinge, {}}.pose({900, 600})), c.wide);
        EXPECT_EQ((DuoPosture{c.hinge, {}}.pose({600, 600})), c.tall) << "a square is not wider";
        // Both open states, and neither of the others, hide the status bar and count as the inner
        // display.
        const bool open = c.hinge == Hinge::partiallyOpen || c.hinge == Hinge::fullyOpen;
        EXPECT_EQ(DuoPosture::hidesStatusBar(c.wide), open);
        EXPECT_EQ(DuoPosture::hidesStatusBar(c.tall), open);
        EXPECT_EQ((DuoPosture{c.hinge, {}}.onInnerDisplay()), open);
    }
}

TEST(DuoPosture, BarClearsAVerticalFold) {
    auto bar = StreamLayout::bar(StreamLayoutKind::landscape); // padding 22, gap 12, button 66, settings 360
    // The settings panel has to fit right of the fold: 1180 − 800 − 22 = 358, two less than its
    // usual 360. Buttons shrink from 66 to 64 and gaps from 12 to 9.
    const auto cleared = DuoRules::clearing(bar, foldAt({780, 0, 20, 800}), 1180);
    EXPECT_EQ(cleared.bar.buttonWidth, 64);
    EXPECT_EQ(cleared.bar.gap, 9);
    EXPECT_EQ(cleared.bar.settingsWidth, 358);
    EXPECT_EQ(cleared.stripWidth, 676.0);
    // Putting the three adjusted values back lets one comparison of the whole bar catch a change
    // in another field.
    auto rest = cleared.bar;
    rest.buttonWidth = bar.buttonWidth;
    rest.gap = bar.gap;
    rest.settingsWidth = bar.settingsWidth;
    EXPECT_EQ(rest, bar) << "nothing else changes";
    // Folds that run across, lie close to a side edge or don't exist leave the bar alone.
    for (const auto& fold : {foldAt({0, 390, 1180, 20}), foldAt({10, 0, 20, 800}), foldAt({1150, 0, 20, 800}),
                             noFoldKnown}) {
        const auto same = DuoRules::clearing(bar, fold, 1180);
        EXPECT_EQ(same.bar, bar);
        EXPECT_EQ(same.stripWidth, std::nullopt);
    }
}

TEST(DuoPosture, PaneAspect) {
    using In = DuoRules::PaneInputs;
    // With the first flag set, a given number or the second flag leads to 1.6; the video's own
    // ratio is used when both are absent. Without the first flag, neither matters.
    EXPECT_EQ(DuoRules::paneAspect(In{true, 1.2, false, 3024, 1964}), 1.6);
    EXPECT_EQ(DuoRules::paneAspect(In{true, std::nullopt, true, 3024, 1964}), 1.6);
    EXPECT_DOUBLE_EQ(DuoRules::paneAspect(In{true, std::nullopt, false, 3024, 1964}), 3024.0 / 1964);
    EXPECT_DOUBLE_EQ(DuoRules::paneAspect(In{false, 1.2, true, 3024, 1964}), 3024.0 / 1964);
    // A video size of zero has no ratio, so 1.6 takes its place.
    EXPECT_EQ(DuoRules::paneAspect(In{false, std::nullopt, false, 0, 0}), 1.6);
}

} // namespace
} // namespace tovi
