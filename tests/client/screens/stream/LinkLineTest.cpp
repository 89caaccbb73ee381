// The link line's show, linger and announce rule, and the away texts.

#include <gtest/gtest.h>

#include "screens/stream/AwayCopy.h"
#include "screens/stream/LinkLine.h"

namespace tovi {
namespace {

// Drives LinkLine with made-up times in seconds and feeds AwayCopy hand-built reports, so no clock
// or connection is involved. update() takes the report, whether it may show, and the time; it
// returns the text to announce and keeps the rest in the line, so the calls within a test depend
// on their order. The AwayCopy checks are independent calls, and their expected texts join words
// with this no-break space.
const std::string nbsp = "\u00A0";

TEST(LinkLine, LingersTwoSecondsAfterTheReportClearsAndAnnouncesOncePerAppearance) {
    LinkLine line;
    EXPECT_EQ(line.update("slow", true, 0), "slow");
    EXPECT_TRUE(line.visible);
    EXPECT_EQ(line.update("slow", true, 1), std::nullopt); // still on: not again
    EXPECT_EQ(line.update(std::nullopt, true, 5), std::nullopt);
    EXPECT_TRUE(line.visible);
    // The clearing time starts the linger: 5 + 2 = 7, so the line is still there at 6 and gone at
    // exactly 7.
    EXPECT_EQ(line.clearedAt, 5);
    EXPECT_EQ(line.update(std::nullopt, true, 6), std::nullopt);
    EXPECT_TRUE(line.visible);
    EXPECT_EQ(line.update(std::nullopt, true, 7.0), std::nullopt);
    EXPECT_FALSE(line.visible);
    EXPECT_FALSE(line.text);
    // The line had gone, so the same text counts as a new appearance.
    EXPECT_EQ(line.update("slow", true, 8), "slow");
}

TEST(LinkLine, AReportThatIsNotAllowedIsKeptButNeitherShownNorAnnounced) {
    LinkLine line;
    EXPECT_EQ(line.update("slow", false, 0), std::nullopt);
    EXPECT_FALSE(line.visible);
    EXPECT_EQ(line.text, "slow");
    // The announcement was held back, not used up, so it comes when showing is first allowed.
    EXPECT_EQ(line.update("slow", true, 1), "slow");
    EXPECT_TRUE(line.visible);
    // Hidden and shown again while it stayed on: not announced a second time.
    line.update("slow", false, 2);
    EXPECT_EQ(line.update("slow", true, 3), std::nullopt);
    EXPECT_TRUE(line.visible);
    // A lingering line that is no longer allowed goes at once.
    line.update(std::nullopt, true, 4);
    // Half a second after clearing, well inside the two seconds, yet losing permission ends the
    // linger.
    line.update(std::nullopt, false, 4.5);
    EXPECT_FALSE(line.visible);
    EXPECT_FALSE(line.text);
}

LinkReport behind(std::int64_t bitrate, std::optional<std::int64_t> suggested = std::nullopt,
                  std::optional<double> scale = std::nullopt) {
    LinkReport report;
    report.state = "behind";
    report.bitrate = bitrate;
    report.suggestedBitrate = suggested;
    report.suggestedCaptureScale = scale;
    return report;
}

TEST(AwayCopy, StreamLineAndCalloutFollowTheReport) {
    LinkReport fine = behind(25'000'000, 8'000'000);
    // A suggestion alone is not enough: in this state both texts stay absent.
    fine.state = "stalled";
    EXPECT_EQ(AwayCopy::streamLine(fine, std::nullopt, "Studio"), std::nullopt);
    EXPECT_EQ(AwayCopy::callout(fine, std::nullopt, "Studio"), std::nullopt);
    EXPECT_EQ(AwayCopy::streamLine(std::nullopt, std::nullopt, "Studio"), std::nullopt);

    const auto suggested = AwayCopy::callout(behind(25'000'000, 8'000'000, 2.0), std::nullopt, "Studio");
    // Stops the test when the callout or its button is absent, since the lines below dereference
    // both.
    ASSERT_TRUE(suggested && suggested->button);
    EXPECT_EQ(suggested->text, "目前連線無法穩定傳送 高畫質，建議改用 省電" + nbsp + "·" + nbsp + "高解析。");
    EXPECT_EQ(suggested->button->title, "使用 省電" + nbsp + "·" + nbsp + "高解析");
    EXPECT_EQ(suggested->button->spoken, "使用 省電, 高解析");
    EXPECT_EQ(suggested->button->change.bitrate, 8'000'000);
    EXPECT_EQ(suggested->button->change.captureScale, 2.0);
    // The button changes bitrate and capture scale and leaves the token and the frame rate unset.
    EXPECT_FALSE(suggested->button->change.token || suggested->button->change.maxFPS);
    EXPECT_EQ(AwayCopy::streamLine(behind(25'000'000, 8'000'000, 2.0), std::nullopt, "Studio"),
              "目前連線無法穩定傳送 高畫質，請在設定調低畫質。");

    EXPECT_EQ(AwayCopy::streamLine(behind(4'000'000), std::nullopt, "Studio"), "連往 Studio 的畫面暫時跟不上。");
    // This connection is away but the away quality isn't running, so the callout has no button and
    // explains why the quality is kept.
    AwayQuality homeHeld;
    homeHeld.thisConnectionAway = true;
    homeHeld.awayRunning = false;
    const auto held = AwayCopy::callout(behind(25'000'000, 8'000'000), homeHeld, "Studio");
    ASSERT_TRUE(held);
    EXPECT_FALSE(held->button);
    EXPECT_EQ(held->text, "目前連線無法穩定傳送 高畫質；因為家中仍有裝置連線，Studio 會保留這組畫質。");
    EXPECT_EQ(AwayCopy::streamLine(behind(25'000'000, 8'000'000), homeHeld, "Studio"), "連往 Studio 的畫面暫時跟不上。");
}

TEST(AwayCopy, PresetNamesAndResolutionWords) {
    EXPECT_EQ(AwayCopy::presetName(12'500'000), "12.5 Mbps");
    EXPECT_EQ(AwayCopy::presetName(20'000'000), "20 Mbps");
    EXPECT_EQ(AwayCopy::presetName(150'000'000), "最高");
    // Home values come first, away values second. 1.5 is named high resolution and 1.49 standard,
    // so the boundary falls between them.
    AwayQuality away{15'000'000, 1.5, 4'000'000, 1.49, true, true};
    EXPECT_EQ(AwayCopy::headerLine(away)->text, "外出畫質：省流量" + nbsp + "·" + nbsp + "標準");
    EXPECT_EQ(AwayCopy::headerLine(away)->spoken, "，外出畫質，省流量, 標準");
    EXPECT_EQ(AwayCopy::footnote(away, "Studio", false),
              "外出時，Studio 會記住你在這裡選擇的畫質；回到家會恢復為 均衡" + nbsp + "·" + nbsp + "高解析。");
    away.thisConnectionAway = false;
    EXPECT_EQ(AwayCopy::headerLine(away), std::nullopt);
    EXPECT_EQ(AwayCopy::footnote(away, "Studio", false), std::nullopt);
    // With the last argument true, a connection that isn't away still gets a sentence about the
    // away quality.
    EXPECT_EQ(AwayCopy::footnote(away, "Studio", true), "外出時，Studio 會使用 省流量" + nbsp + "·" + nbsp + "標準。");
}

} // namespace
} // namespace tovi
