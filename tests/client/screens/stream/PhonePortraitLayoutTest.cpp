// The phone stack's rectangles, the larger-picture variant and its keyboard rules.

#include <gtest/gtest.h>

#include "screens/stream/PhonePortraitLayout.h"

namespace tovi {
namespace {

// Compares laid-out rectangles side by side with a tolerance of 0.01, since widths such as 322 / 6
// don't end evenly. The tests build a PhonePortraitLayout from a window size and an optional
// keyboard height: none gives the standard stack, a height the larger picture. keyboardFor()
// yields that height for a screen or nothing, and pane() fits the video into the finished picture
// area.
void expectRect(const PhoneRect& got, PhoneRect want, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(got.x, want.x, 0.01);
    EXPECT_NEAR(got.y, want.y, 0.01);
    EXPECT_NEAR(got.width, want.width, 0.01);
    EXPECT_NEAR(got.height, want.height, 0.01);
}

TEST(PhonePortraitLayout, StandardVariantOn390x844) {
    const PhonePortraitLayout l({390, 844}, std::nullopt);
    // The picture is 390 − 16 = 374 wide and 374 / 1.6 = 233.75 high, cut to 233.
    expectRect(l.picture, {8, 8, 374, 233}, "picture");
    expectRect(l.row1, {14, 265, 362, 50}, "row1");
    // Five slots of 66 with gaps of 8 fill the row: 5 × 66 + 4 × 8 = 362.
    const double xs[] = {14, 88, 162, 236, 310};
    for (int i = 0; i < 5; ++i) expectRect(l.buttons[i], {xs[i], 265, 66, 50}, "button");
    EXPECT_EQ(l.buttonsBesideMenus, l.buttons);
    expectRect(l.strip, {6, 331, 378, 62}, "strip");
    expectRect(l.menus, {310, 337, 66, 50}, "menus");
    expectRect(l.stripBesideMenus, {6, 331, 296, 62}, "stripBesideMenus");
    expectRect(l.keys, {14, 403, 362, 44}, "keys");
    expectRect(l.trackpad, {14, 457, 362, 371}, "trackpad");
    EXPECT_DOUBLE_EQ(l.trackpadSpan, 226.25);
    EXPECT_DOUBLE_EQ(l.rulerStep, 36);
    expectRect(l.settings, {14, 323, 362, 505}, "settings");
    EXPECT_EQ(l.drawer, l.settings);
    // The two dims stop at row1's edges, 265 and 315, so the row itself stays undimmed; the lower
    // one reaches the bottom, 315 + 529 = 844.
    expectRect(l.dim[0], {0, 0, 390, 265}, "dim above");
    expectRect(l.dim[1], {0, 315, 390, 529}, "dim below");
    EXPECT_EQ(l.pane({100, 1000}), l.picture);
}

TEST(PhonePortraitLayout, LargerVariantOn390x844) {
    const PhonePortraitLayout l({390, 844}, 301.0);
    expectRect(l.picture, {8, 8, 374, 391}, "picture");
    expectRect(l.row1, {14, 423, 362, 50}, "row1");
    // The menus join the row as a sixth slot: (362 − 5 × 8) / 6 = 53.67. They take the second
    // place, so the buttons beside them continue at 14 + 2 × 61.67 = 137.33.
    expectRect(l.menus, {75.67, 423, 53.67, 50}, "menus");
    const double xs[] = {14, 137.33, 199, 260.67, 322.33};
    for (int i = 0; i < 5; ++i) expectRect(l.buttonsBesideMenus[i], {xs[i], 423, 53.67, 50}, "beside menus");
    expectRect(l.strip, {6, 479, 378, 0}, "strip");
    EXPECT_EQ(l.stripBesideMenus, l.strip);
    expectRect(l.keys, {14, 489, 362, 44}, "keys");
    // The trackpad starts at 844 − 301 = 543, just where a keyboard of 301 begins, so the keyboard
    // covers the trackpad and neither the keys nor the picture.
    expectRect(l.trackpad, {14, 543, 362, 285}, "trackpad");
    expectRect(l.settings, {14, 481, 362, 347}, "settings");
    expectRect(l.drawer, {14, 8, 362, 407}, "drawer");
    // The ruler beside the menus stays inside the row's left edge.
    EXPECT_GE(l.rulerBesideMenus.minX(), l.row1.minX() - 0.01);
    EXPECT_LE(l.rulerStepBesideMenus, 36);
}

TEST(PhonePortraitLayout, KeyboardHeightAndOfferByScreen) {
    struct Case {
        double w, h;
        std::optional<double> k;
        bool offered;
    };
    const Case cases[] = {
        {320, 568, std::nullopt, false}, // larger 183 under standard 190
        {375, 667, 233.0, true},
        {375, 812, 310.0, true},
        {390, 844, 301.0, true},
        {430, 932, 320.0, true},
        {360, 780, 320.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        EXPECT_EQ(PhonePortraitLayout::keyboardFor({c.w, c.h}, true, false), c.k);
        EXPECT_EQ(PhonePortraitLayout::offersLargerPicture({c.w, c.h}), c.offered);
        // Width and height are swapped, yet the answer must hold, or the offer would change when
        // the phone is turned.
        EXPECT_EQ(PhonePortraitLayout::offersLargerPicture({c.h, c.w}), c.offered) << "turned sideways";
        EXPECT_EQ(PhonePortraitLayout::keyboardFor({c.w, c.h}, false, false), std::nullopt);
        EXPECT_EQ(PhonePortraitLayout::keyboardFor({c.w, c.h}, true, true), std::nullopt);
    }
    // Six slots narrower than 44 points: no larger picture even on a tall screen.
    EXPECT_EQ(PhonePortraitLayout::keyboardFor({280, 900}, true, false), std::nullopt);
}

TEST(PhonePortraitLayout, SmallKeyboardStillReserves136) {
    // Both layouts must agree, so a keyboard of 100 can't give the picture the missing 36 points.
    const PhonePortraitLayout small({390, 844}, 100.0), reserve({390, 844}, 136.0);
    EXPECT_EQ(small.picture, reserve.picture);
    EXPECT_EQ(small.trackpad, reserve.trackpad);
}

TEST(PhonePortraitLayout, ZeroSizeHasNoNegativeSides) {
    for (const std::optional<double> k : {std::optional<double>{}, std::optional<double>{301}}) {
        const PhonePortraitLayout l({0, 0}, k);
        for (const auto& r : {l.picture, l.row1, l.strip, l.menus, l.stripBesideMenus, l.keys, l.trackpad,
                              l.ruler, l.drawer, l.settings, l.dim[0], l.dim[1], l.buttons[0], l.caps[0]}) {
            EXPECT_GE(r.width, 0);
            EXPECT_GE(r.height, 0);
        }
        EXPECT_EQ(l.settingsAnchorX, 1);
        EXPECT_EQ(l.settingsAnchorY, 0);
    }
}

TEST(PhonePortraitLayout, PaneFollowsTheVideo) {
    // The video's ratio sets the pane: 3024 × 1964 gives 374 × 1964 / 3024 = 242.9, cut to 242;
    // 1000 × 2000 gives 391 / 2 = 195.5, cut to 195, with 89 to its left.
    const PhonePortraitLayout l({390, 844}, 301.0); // picture 374 x 391
    // No video yet: 1.6 : 1 at the top of the picture area.
    expectRect(l.pane({0, 0}), {8, 8, 374, 233}, "no video");
    // Wider than the pane: full width, shrinks from below.
    expectRect(l.pane({3024, 1964}), {8, 8, 374, 242}, "wide video");
    // Taller than the pane: full height, centred.
    expectRect(l.pane({1000, 2000}), {8 + 89, 8, 195, 391}, "tall video");
    // A keyboard of 301 in a window of 300 leaves no height for a picture, so the pane falls back
    // to the picture's own rectangle.
    const PhonePortraitLayout empty({390, 300}, 301.0);
    EXPECT_EQ(empty.pane({1920, 1080}), empty.picture);
}

} // namespace
} // namespace tovi
