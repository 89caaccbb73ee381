/*
 * Checks the bitrate presets and the texts built from a bitrate in bits per second. Looking up a
 * raw value either finds the exact preset or nothing, and name, title and shortTitle use that
 * distinction to choose between preset wording and a plain number. The number comes from mbps,
 * whose rounding and independence from the global locale have tests of their own. The last test
 * pins the lists of offered settings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <locale>

#include "tovi/settings/QualityPreset.h"
#include "tovi/settings/SettingsChoices.h"

using namespace tovi;

TEST(QualityPreset, NamesAndTitlesOfEveryPreset) {
    const std::vector<std::pair<const char*, const char*>> expected{
        {"Low", "Low \u2014 4 Mbps"},       {"Efficient", "Efficient \u2014 8 Mbps"},
        {"Balanced", "Balanced \u2014 15 Mbps"}, {"High", "High \u2014 25 Mbps"},
        {"Pro", "Pro \u2014 40 Mbps"},       {"Ultra", "Ultra \u2014 80 Mbps"},
        {"Extreme", "Extreme \u2014 150 Mbps"},
    };
    // Both lists are indexed together below, so a difference in length has to stop the test here.
    ASSERT_EQ(QualityPreset::allCases.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const QualityPreset preset = QualityPreset::allCases[i];
        EXPECT_EQ(preset.name(), expected[i].first);
        EXPECT_EQ(preset.title(), expected[i].second);
        EXPECT_EQ(QualityPreset::fromRawValue(preset.rawValue()), preset);
        EXPECT_EQ(preset.id(), preset.rawValue());
    }
    // Only an exact match finds a preset: one bit per second more than High gives none.
    EXPECT_EQ(QualityPreset::fromRawValue(25'000'000), QualityPreset(QualityPreset::high));
    EXPECT_FALSE(QualityPreset::fromRawValue(25'000'001));
    EXPECT_FALSE(QualityPreset::fromRawValue(0));
}

TEST(QualityPreset, MegabitTextsRoundLikeOneDecimalFixedNotation) {
    // A multiple of 1,000,000 prints without a decimal and anything else with exactly one. The
    // input decides this, not the rounded result: 999,950,000 rounds to 1000.0 and keeps its zero,
    // and a single bit per second shows as 0.0.
    const std::vector<std::pair<std::int64_t, const char*>> cases{
        {0, "0"},
        {150'000'000, "150"},
        {2'500'000, "2.5"},
        {12'500'000, "12.5"},
        {12'345'678, "12.3"},
        {12'250'000, "12.2"},  // exact binary tie: to even
        {12'750'000, "12.8"},  // exact binary tie: to even
        {250'000, "0.2"},      // exact binary tie: to even
        {12'350'000, "12.3"},  // 12.35 is stored just below the tie
        {12'650'000, "12.7"},  // 12.65 is stored just above the tie
        {50'000, "0.1"},
        {949'999, "0.9"},
        {999'950'000, "1000.0"}, // rounds up to a whole number but keeps the decimal
        {1, "0.0"},
        {-2'500'000, "-2.5"},
        {-3'000'000, "-3"},
    };
    for (const auto& [bitrate, text] : cases) EXPECT_EQ(QualityPreset::mbps(bitrate), text) << bitrate;
}

namespace {

// With this facet a stream would print 12.5 as 12,5 and 1234 as 1.234, which makes any use of the
// global locale visible.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    std::string do_grouping() const override { return "\3"; }
    char do_thousands_sep() const override { return '.'; }
};

} // namespace

TEST(QualityPreset, MegabitTextsIgnoreTheLocale) {
    // The locale object owns the new facet and releases it with its last reference.
    const auto previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    EXPECT_EQ(QualityPreset::mbps(12'500'000), "12.5");
    EXPECT_EQ(QualityPreset::title(1'234'000'000), "Custom \u2014 1234 Mbps");
    // The global locale belongs to the whole process, so later tests would inherit the comma if it
    // weren't put back.
    std::locale::global(previous);
}

TEST(QualityPreset, TextsForAnyBitrate) {
    EXPECT_EQ(QualityPreset::name(3'000'000), "3 Mbps");
    EXPECT_EQ(QualityPreset::name(12'500'000), "12.5 Mbps");
    EXPECT_EQ(QualityPreset::name(15'000'000), "Balanced");
    EXPECT_EQ(QualityPreset::title(4'000'000), "Low \u2014 4 Mbps");
    EXPECT_EQ(QualityPreset::title(12'500'000), "Custom \u2014 12.5 Mbps");
    EXPECT_EQ(QualityPreset::title(20'000'000), "Custom \u2014 20 Mbps");

    // Retina starts at a scale of exactly 1.5. NaN fails every ordered comparison and so ends up
    // as Standard.
    const std::vector<std::tuple<std::int64_t, double, const char*>> shortTitles{
        {25'000'000, 2.0, "High \u00B7 Retina"},
        {12'500'000, 1.0, "12.5 Mbps \u00B7 Standard"},
        {8'000'000, 1.5, "Efficient \u00B7 Retina"},
        {8'000'000, 1.49, "Efficient \u00B7 Standard"},
        {8'000'000, std::nan(""), "Efficient \u00B7 Standard"},
    };
    for (const auto& [bitrate, scale, text] : shortTitles) EXPECT_EQ(QualityPreset::shortTitle(bitrate, scale), text);

    EXPECT_EQ(QualityPreset::fastLinkNote(),
              "Ultra and Extreme need the USB cable or very fast Wi\u2011Fi; if the picture lags, step down.");
}

TEST(SettingsChoices, OfferedValues) {
    // These are the seven preset bitrates in ascending order.
    EXPECT_EQ(SettingsChoices::bitrate(), (std::vector<std::int64_t>{4'000'000, 8'000'000, 15'000'000, 25'000'000,
                                                                     40'000'000, 80'000'000, 150'000'000}));
    EXPECT_EQ(SettingsChoices::maxFPS.back(), SettingsChoices::frameRateCeiling);
    EXPECT_EQ(SettingsChoices::captureScale.front(), 2.0);
}
