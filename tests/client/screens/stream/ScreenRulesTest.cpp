// The ruler's steps, the drawer's lists and cycling, the strip's drag slots and the lights menu's
// place.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <unistd.h>

#include "WindowSamples.h"
#include "screens/stream/ConnectionReadout.h"
#include "screens/stream/DrawerRules.h"
#include "screens/stream/StripRules.h"
#include "screens/stream/TextScale.h"

namespace tovi {
namespace {

TEST(TextScale, DragsSnapToStepsAndLabelsDropTrailingZeros) {
    // A drag of one step's length (44 of 44 points) moves the scale by one step of 0.25. In the
    // next case 66 / 44 = 1.5 steps, which gives 1.0 + 0.375.
    EXPECT_EQ(TextScale::dragged(1.0, 0, 44, 44), 1.25);
    EXPECT_EQ(TextScale::dragged(1.0, 0, 66, 44), 1.25); // 1.375 is a tie: the smaller step
    // Far drags stop at the ends of the range: 10'000 points would be over 200 steps, yet the
    // scale stays between 0.5 and 1.5.
    EXPECT_EQ(TextScale::dragged(1.0, 0, 10'000, 44), 1.5);
    EXPECT_EQ(TextScale::dragged(1.0, 0, -10'000, 44), 0.5);
    EXPECT_EQ(TextScale::dragged(1.1, 0, 0, 40), 1.0); // a tap snaps an off-step scale
    // The results, 40 and 44, are the step lengths passed as the last argument of the drags above.
    EXPECT_EQ(TextScale::pointsPerStep(58), 40);
    EXPECT_EQ(TextScale::pointsPerStep(66), 44);
    EXPECT_EQ(TextScale::label(1.0), "1");
    EXPECT_EQ(TextScale::label(1.25), "1.25");
    EXPECT_EQ(TextScale::label(0.5), "0.5");
    EXPECT_EQ(TextScale::label(0.75), "0.75");
    EXPECT_EQ(TextScale::label(1.5), "1.5");
    // An off-step scale snaps to its nearest step first and moves from there: 1.1 becomes 1.0,
    // then 1.25 or 0.75. Going straight to the next lower step would give 1.0 for the decrement.
    EXPECT_EQ(TextScale::increment(1.1), 1.25);
    EXPECT_EQ(TextScale::decrement(1.1), 0.75);
    EXPECT_EQ(TextScale::increment(1.5), 1.5);
    EXPECT_EQ(TextScale::decrement(0.5), 0.5);
    // With no scale set, the step is taken from 1.0.
    EXPECT_EQ(TextScale::increment(std::nullopt), 1.25);
}

// A German desktop writes "1,25" where C writes "1.25"; the ruler keeps its full stop under it.
TEST(TextScale, LabelsKeepTheFullStopUnderTheUsersLocale) {
    // The process id in the name keeps test programs that run at the same time out of each other's
    // folder.
    const auto folder = std::filesystem::temp_directory_path() / ("tovi-locale-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto build = "localedef -c -i de_DE -f UTF-8 " + (folder / "de_DE.UTF-8").string() + " >/dev/null 2>&1";
    // The exit status is ignored on purpose: whether the locale is usable shows in the setlocale
    // call below.
    [[maybe_unused]] const int built = std::system(build.c_str());
    ::setenv("LOCPATH", folder.c_str(), 1);
    // setlocale returns null when the locale cannot be loaded. The folder has to go first, because
    // GTEST_SKIP leaves the test at once.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        std::filesystem::remove_all(folder);
        GTEST_SKIP() << "no de_DE locale could be built (localedef and the locales package)";
    }
    // A control sample: printf follows LC_NUMERIC, so "1,25" here proves that the labels below
    // were made under a decimal comma. Without it the test would also pass if the locale had no
    // effect.
    char german[16];
    std::snprintf(german, sizeof german, "%.2f", 1.25);
    EXPECT_EQ(TextScale::label(1.25), "1.25");
    EXPECT_EQ(TextScale::label(0.5), "0.5");
    // LC_NUMERIC holds for the whole process, so it goes back to "C" before other tests format
    // numbers.
    std::setlocale(LC_NUMERIC, "C");
    ::unsetenv("LOCPATH");
    std::filesystem::remove_all(folder);
    EXPECT_STREQ(german, "1,25") << "the locale in force wrote numbers its own way";
}

TEST(ConnectionReadout, ReadsTheLastSecondOfTheLink) {
    EXPECT_EQ(ConnectionReadout::text(std::nullopt, 60).toStdString(), "正在量測連線…");
    // Of the pair 8 and 20 the readout shows only the 8, and 12.3456 is rounded to two decimals.
    const LinkStats full{58, 12.3456, std::nullopt, MedianMax{8, 20}};
    // A fixed C locale keeps the expected text the same on every machine.
    const QLocale c(QLocale::C);
    EXPECT_EQ(ConnectionReadout::text(full, 60, c).toStdString(), "接收 58 fps（設定 60） · 影像 12.35 Mbps · RTT 8 ms");
    // Without a set rate the bracketed part is left out altogether, whereas a set rate of 0, in
    // the next case, is still written. Trailing zeros are dropped too: 4.5, not 4.50.
    EXPECT_EQ(ConnectionReadout::text(LinkStats{30, 4.5, std::nullopt, std::nullopt}, std::nullopt, c).toStdString(),
              "接收 30 fps · 影像 4.5 Mbps · RTT —")
        << "no running stream, no round trip";
    EXPECT_EQ(ConnectionReadout::text(LinkStats{0, 0, std::nullopt, std::nullopt}, 0, c).toStdString(),
              "接收 0 fps（設定 0） · 影像 0 Mbps · RTT —");
    EXPECT_EQ(ConnectionReadout::text(full, 60, QLocale(QLocale::German)).toStdString(),
              "接收 58 fps（設定 60） · 影像 12,35 Mbps · RTT 8 ms")
        << "the rate as the user's locale writes it";
}

// The two Safari windows stand apart, with Notes between them, so grouping has to gather windows
// that are not neighbours.
const std::vector<WindowInfo> windows = {testing::sampleWindow(1, "Safari", "s"), testing::sampleWindow(2, "Notes", "n"),
                                         testing::sampleWindow(3, "Safari", "s")};

TEST(DrawerRules, OpenAppsGroupWindowsInTheOrderOfTheirFirstWindow) {
    const auto apps = DrawerRules::openApps(windows, "");
    ASSERT_EQ(apps.size(), 2u);
    EXPECT_EQ(apps[0].name, "Safari");
    EXPECT_EQ(apps[0].windows.size(), 2u);
    EXPECT_EQ(apps[1].name, "Notes");
    EXPECT_EQ(DrawerRules::windowCount(2), "2 windows");
    EXPECT_EQ(DrawerRules::windowCount(1), "1 window");
    // The search text is trimmed and compared without regard to case. It has to occur as one run
    // of letters: "safr" finds nothing, although its letters appear in that order in "Safari".
    EXPECT_EQ(DrawerRules::openApps(windows, " \tSAF ").size(), 1u);
    EXPECT_EQ(DrawerRules::openApps(windows, "safr").size(), 0u);
}

TEST(DrawerRules, TapsCycleThroughAnAppsWindows) {
    const auto safari = DrawerRules::openApps(windows, "")[0];
    // Safari holds windows 1 and 3. With one of them active the target is the next in the group,
    // wrapping from 3 back to 1; with none of them active it is the first.
    EXPECT_EQ(DrawerRules::target(safari, StreamSource::window(1)), 3u);
    EXPECT_EQ(DrawerRules::target(safari, StreamSource::window(3)), 1u);
    EXPECT_EQ(DrawerRules::target(safari, StreamSource::desktop()), 1u);
    EXPECT_EQ(DrawerRules::target(safari, StreamSource::window(2)), 1u); // another app's window
    EXPECT_EQ(DrawerRules::activeBundleID(windows, StreamSource::window(2)), "n");
    // An id that is not in the list gives no bundle, just as the desktop does.
    EXPECT_EQ(DrawerRules::activeBundleID(windows, StreamSource::window(9)), std::nullopt);
    EXPECT_EQ(DrawerRules::activeBundleID(windows, StreamSource::desktop()), std::nullopt);
}

TEST(DrawerRules, ClosedAppsLeaveOutOpenOnesAndSortAsAFileBrowser) {
    // The names tell a natural sort from a plain one: comparing bytes would put "App 10" ahead of
    // "app 2", by its capital as well as by its digit 1. Safari drops out because it has windows
    // open.
    const std::vector<AppInfo> apps = {{"Books", "b"}, {"App 10", "a10"}, {"Safari", "s"}, {"app 2", "a2"}};
    const auto closed = DrawerRules::closedApps(apps, windows, "");
    std::vector<std::string> names;
    for (const auto& app : closed) names.push_back(app.name);
    EXPECT_EQ(names, (std::vector<std::string>{"app 2", "App 10", "Books"}));
    EXPECT_EQ(DrawerRules::closedApps(apps, windows, "boo").size(), 1u);
}

TEST(StripRules, DragSlotsRoundHalfAwayFromZeroAndStayInTheRow) {
    // The arguments are the card's slot, the number of cards, the distance between slots and the
    // drag. 49 / 100 rounds to no move and 50 / 100 to one slot; -50 also moves one slot, where
    // rounding halves upwards would leave the card at 2.
    EXPECT_EQ(StripRules::liftTarget(2, 5, 100, 49), 2);
    EXPECT_EQ(StripRules::liftTarget(2, 5, 100, 50), 3);
    EXPECT_EQ(StripRules::liftTarget(2, 5, 100, -50), 1);
    // The slot is held within 0 and count - 1, so a lone card cannot leave slot 0.
    EXPECT_EQ(StripRules::liftTarget(2, 5, 100, 10'000), 4);
    EXPECT_EQ(StripRules::liftTarget(2, 5, 100, -10'000), 0);
    EXPECT_EQ(StripRules::liftTarget(0, 1, 100, 300), 0);
    // What remains of the drag once the card counts as being in its new slot: 130 - (3 - 2) * 100
    // = 30.
    EXPECT_EQ(StripRules::liftOffset(2, 3, 100, 130), 30);
}

TEST(StripRules, TheLightsMenuKeepsOffTheEdgesAndOpensTowardsTheRoom) {
    const QSizeF area(1000, 800);
    // The lights' own centres are 40 and 990. The menu's centre is kept 115 from either side,
    // hence 115 and 1000 - 115 = 885.
    EXPECT_EQ(StripRules::lightsMenu(area, QRectF(20, 10, 40, 60), false).centerX, 115);
    EXPECT_EQ(StripRules::lightsMenu(area, QRectF(970, 10, 40, 60), false).centerX, 885);
    const auto upper = StripRules::lightsMenu(area, QRectF(400, 10, 100, 60), false);
    EXPECT_TRUE(upper.below);
    // The lights end at 10 + 60 = 70, and the menu begins 8 below them.
    EXPECT_EQ(upper.top, 78);
    const auto lower = StripRules::lightsMenu(area, QRectF(400, 700, 100, 60), false);
    EXPECT_FALSE(lower.below);
    EXPECT_EQ(lower.top, 700 - 70);
    // The last argument forces the menu below, even at a place where it would otherwise open
    // above.
    EXPECT_TRUE(StripRules::lightsMenu(area, QRectF(400, 700, 100, 60), true).below);
}

TEST(StripRules, WholeCardsCountOnlyCardsEndingAheadOfTheFade) {
    struct Case {
        double width;
        int whole;
    };
    // The narrow tall set: cards 80 wide, 12 apart, the fade from 0.88 of the width.
    const Case cases[] = {
        {0, 0},
        {100, 1},   // a 400-wide window's bar: the second card would begin at 100
        {120, 1},   // 420 wide: the second card runs into the fade
        {204, 1},   // 8 + 80 + 12 + 80 = 180 > 179.5
        {205, 2},   // 180.4: two whole cards
        {392, 3},   // the whole row of a 420-wide window
        {299, 2},   // the 599-wide tablet's bar: two whole cards, the third begins under the fade
    };
    // A card counts when its end is at or before 0.88 of the width; n cards end at 8 + 80n + 12(n
    // - 1). At width 100 the limit is 88 and one card ends exactly there. At 299 the limit is
    // 263.12, while a third card would end at 272, so two count.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(StripRules::wholeCards(c.width, 80, 12, 0.88), c.whole);
    }
    EXPECT_EQ(StripRules::wholeCards(500, 0, 12, 0.88), 0) << "no card size, no cards";
}

} // namespace
} // namespace tovi
