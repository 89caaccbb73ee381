// Layout kinds and metric sets from window sizes.

#include <gtest/gtest.h>

#include "screens/stream/StreamLayout.h"

namespace tovi {
namespace {

using Kind = StreamLayoutKind;

TEST(StreamLayout, KindsFromWindowSizes) {
    struct Case {
        double w, h;
        Kind kind;
        // The expected tour layout is given per device because the device matters for
        // narrowPortrait: 599 x 900 gives portrait on a tablet and phone on a phone. In the other
        // rows both columns agree.
        TourLayout tourOnTablet, tourOnPhone;
    };
    // Rows sit on both sides of each limit: width 599 against 600, and height 560 against 559 in a
    // wide window. A square counts as portrait, and 300 x 300 stays portrait rather than
    // narrowPortrait although it is under 600 wide.
    const Case cases[] = {
        {599, 900, Kind::narrowPortrait, TourLayout::portrait, TourLayout::phone},
        {390, 844, Kind::narrowPortrait, TourLayout::portrait, TourLayout::phone},
        {600, 900, Kind::portrait, TourLayout::portrait, TourLayout::portrait},
        {900, 600, Kind::landscape, TourLayout::landscape, TourLayout::landscape},
        {900, 560, Kind::landscape, TourLayout::landscape, TourLayout::landscape},
        {900, 559, Kind::compactLandscape, TourLayout::landscape, TourLayout::landscape},
        {800, 800, Kind::portrait, TourLayout::portrait, TourLayout::portrait},
        {300, 300, Kind::portrait, TourLayout::portrait, TourLayout::portrait},
        {1280, 800, Kind::landscape, TourLayout::landscape, TourLayout::landscape},
    };
    for (const auto& c : cases) {
        // A failed EXPECT lets the loop go on, so the trace names the size that failed.
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        const auto kind = StreamLayout::kind(c.w, c.h);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(StreamLayout::tourLayout(kind, c.w, c.h, false), c.tourOnTablet);
        EXPECT_EQ(StreamLayout::tourLayout(kind, c.w, c.h, true), c.tourOnPhone);
    }
}

TEST(StreamLayout, BarSetsOfTheLandscapeKinds) {
    const auto wide = StreamLayout::bar(Kind::landscape);
    // The values are matched by position, so adding or reordering a field of BarMetrics means
    // revising both lists.
    EXPECT_EQ(wide, (BarMetrics{86, 22, 12, 66, 66, 4, 104, 66, 10, 16, 10, 0.86, true, 360}));
    const auto compact = StreamLayout::bar(Kind::compactLandscape);
    EXPECT_EQ(compact, (BarMetrics{78, 14, 12, 64, 58, 3, 92, 58, 9, 14, 10, 0.88, true, 340}));
}

TEST(StreamLayout, PortraitSetsFillTheDeviceFieldsOfTheNarrowKind) {
    const auto tablet = StreamLayout::portrait(Kind::narrowPortrait, false);
    EXPECT_EQ(tablet.buttonWidth, 56);
    EXPECT_TRUE(tablet.splitKeys);
    EXPECT_FALSE(tablet.phone);
    const auto phone = StreamLayout::portrait(Kind::narrowPortrait, true);
    EXPECT_EQ(phone.buttonWidth, 0);
    EXPECT_FALSE(phone.splitKeys);
    EXPECT_TRUE(phone.phone);
    EXPECT_EQ(phone.barHeight, 62);
    EXPECT_EQ(phone.badge, 22);
    // The phone argument is true here too, yet the set ends in two false flags: only the narrow
    // kind takes on the device's values.
    const auto halves = StreamLayout::portrait(Kind::portrait, true);
    EXPECT_EQ(halves, (PortraitMetrics{12, 14, 22, 10, 78, 64, 58, 16, 22, 3, 92, 58, 9, 14, 10, 0.88, 24, 48, 8, 8,
                                       false, false}));
}

TEST(StreamLayout, TheMenuButtonFitsAtEquality) {
    const auto bar = StreamLayout::bar(Kind::landscape);
    // (66 + 12) × 6 + 104 + 16 = 588, plus the padding 2 × 22.
    EXPECT_TRUE(StreamLayout::menusFit(bar, 632));
    // Half a point short is already too narrow, so the width must not be rounded before the
    // comparison: 631.5 would become 632 and fit.
    EXPECT_FALSE(StreamLayout::menusFit(bar, 631.5));
}

} // namespace
} // namespace tovi
