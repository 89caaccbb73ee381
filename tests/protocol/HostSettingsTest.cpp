/*
 * Covers the report of a host's streaming settings and the change request that edits them. One
 * complete JSON report serves as the base, and tests remove, mistype or alter single members of it
 * to see what decoding and comparison do. Optional members keep "absent" distinct from zero or
 * false throughout, in JSON, equality, hashing and when a change is applied. The change tests
 * start from a small fixed set of settings and lay partial edits over it.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "tovi/settings/HostSettingsChange.h"
#include "tovi/settings/HostSettingsState.h"

using namespace tovi;

namespace {

// Every optional section is filled in, so removing or replacing one member tests that member
// alone. It returns a fresh value on each call, which tests may modify freely.
Json fullReport() {
    return Json::parse(R"({
        "settings":{"maxFPS":120,"bitrate":25000000,"captureScale":2.0,"prioritizeSpeed":false,
                    "virtualDisplay":true,"directWireless":true},
        "persistent":true,"virtualDisplayAvailable":true,"virtualDisplayNote":"Needs macOS 14",
        "softwareEncoder":false,
        "stream":{"width":2560,"height":1600,"fps":60,"mbps":25,"onVirtualDisplay":true},
        "answering":12,
        "away":{"homeBitrate":40000000,"homeCaptureScale":2.0,"awayBitrate":8000000,"awayCaptureScale":1.0,
                "thisConnectionAway":true,"awayRunning":false},
        "link":{"state":"behind","withheldPerSecond":3,"bitrate":25000000,"carriedKbps":9000,
                "suggestedBitrate":8000000,"suggestedCaptureScale":1.0}})");
}

// Goes through text and bytes, so that edited JSON takes the same decoding path as a received
// message.
std::optional<HostSettingsState> decodeReport(const Json& json) {
    return Wire::decode<HostSettingsState>(asBytes(json.dump()));
}

// The values are positional: maxFPS, bitrate, captureScale, prioritizeSpeed, virtualDisplay,
// directWireless. The last is left absent on purpose, because several tests depend on telling that
// from false.
StreamSettings settings() { return {60, 15'000'000, 2.0, false, false, std::nullopt}; }

} // namespace

TEST(HostSettingsState, DecodesAFullReportAndEncodesItBack) {
    const auto report = decodeReport(fullReport());
    ASSERT_TRUE(report);
    EXPECT_EQ(report->settings, (StreamSettings{120, 25'000'000, 2.0, false, true, true}));
    EXPECT_EQ(report->stream, (RunningStream{2560, 1600, 60, 25, true}));
    EXPECT_EQ(report->answering, 12);
    EXPECT_EQ(report->away, (AwayQuality{40'000'000, 2.0, 8'000'000, 1.0, true, false}));
    ASSERT_TRUE(report->link);
    EXPECT_TRUE(report->link->isBehind());
    EXPECT_EQ(report->link->suggestedCaptureScale, 1.0);
    // Compares whole records after a second trip through JSON, so a field that is decoded but not
    // encoded would show up here.
    EXPECT_EQ(Wire::decode<HostSettingsState>(Wire::encode(*report)), report);
}

TEST(HostSettingsState, ReportWithOnlyRequiredKeysLeavesTheRestAbsent) {
    // Also shows what the decoder tolerates: a whole number for captureScale, and a key it doesn't
    // know.
    const auto json = Json::parse(R"({"settings":{"maxFPS":60,"bitrate":8000000,"captureScale":1,
        "prioritizeSpeed":true,"virtualDisplay":false,"directWireless":null},
        "persistent":false,"virtualDisplayAvailable":false,"softwareEncoder":true,"unknown":[1]})");
    const auto report = decodeReport(json);
    ASSERT_TRUE(report);
    EXPECT_FALSE(report->settings.directWireless); // null reads as absent
    EXPECT_FALSE(report->virtualDisplayNote || report->stream || report->answering || report->away || report->link);
    const auto written = Json::parse(Wire::encode(*report));
    // The four keys are settings, persistent, virtualDisplayAvailable and softwareEncoder. Absent
    // members must not be written as null, or this count would grow.
    EXPECT_EQ(written.size(), 4u);
    EXPECT_FALSE(written.at("settings").contains("directWireless"));
}

// A report missing a required member anywhere, nested records included, does not decode at all.
TEST(HostSettingsState, MissingOrMistypedRequiredMemberFailsTheWholeReport) {
    // stream, away and link are optional as whole sections, but once one is present its own
    // required members must be there.
    const std::vector<std::string> removals{
        "/softwareEncoder",         "/persistent",   "/settings",          "/settings/maxFPS",
        "/settings/virtualDisplay", "/stream/onVirtualDisplay", "/stream/mbps", "/away/awayRunning",
        "/away/homeCaptureScale",   "/link/state",   "/link/withheldPerSecond",
    };
    for (const auto& pointer : removals) {
        Json json = fullReport();
        const Json::json_pointer path(pointer);
        // Splits the pointer into its parent and last key: "/stream/mbps" erases "mbps" from
        // "stream". For a top-level key the parent is the empty pointer, which means the whole
        // document.
        json[path.parent_pointer()].erase(path.back());
        EXPECT_FALSE(decodeReport(json)) << pointer;
    }
    // Types are not converted: 0 isn't false, true isn't a number and 2560.5 isn't cut to 2560.
    // Optional members such as answering and carriedKbps are held to this too, so a wrong type
    // there fails the report instead of reading as absent.
    const std::vector<std::pair<std::string, Json>> mistyped{
        {"/settings/bitrate", "25000000"},
        {"/settings/prioritizeSpeed", 0},
        {"/stream/width", 2560.5},
        {"/link/carriedKbps", "fast"},
        {"/answering", true},
        {"/link/state", nullptr}, // a required member given as null
    };
    for (const auto& [pointer, value] : mistyped) {
        Json json = fullReport();
        json[Json::json_pointer(pointer)] = value;
        EXPECT_FALSE(decodeReport(json)) << pointer;
    }
}

TEST(LinkReport, OnlyTheExactWordBehindIsBehind) {
    // The comparison is exact, with no trimming or case folding, so an unfamiliar state simply
    // counts as not behind.
    for (const auto* state : {"stalled", "Behind", "behind ", "", "flooded"}) {
        EXPECT_FALSE((LinkReport{state, 0, 0, {}, {}, {}}.isBehind())) << state;
    }
    const auto stalled = Wire::decode<LinkReport>(asBytes(R"({"state":"stalled","withheldPerSecond":0,"bitrate":1})"));
    ASSERT_TRUE(stalled);
    EXPECT_EQ(stalled->state, LinkReport::stalled);
    EXPECT_FALSE(stalled->isBehind());
}

TEST(HostSettingsState, EqualityAndHashCoverOptionalAndNestedFields) {
    auto report = *decodeReport(fullReport());
    auto other = report;
    // An absent carriedKbps and a measured 0 must stay apart, both in equality and in the hash.
    other.link->carriedKbps.reset();
    auto zero = report;
    zero.link->carriedKbps = 0;
    EXPECT_NE(other, zero);
    EXPECT_NE(std::hash<HostSettingsState>{}(other), std::hash<HostSettingsState>{}(zero));

    // 0.0 and -0.0 are one value.
    auto negative = report;
    // The two zeros have different bit patterns yet compare equal. Equal values must hash alike
    // for unordered containers to work, so the hash can't be taken from the raw bits.
    report.settings.captureScale = 0.0;
    negative.settings.captureScale = -0.0;
    EXPECT_EQ(report, negative);
    EXPECT_EQ(std::hash<HostSettingsState>{}(report), std::hash<HostSettingsState>{}(negative));

    std::unordered_set<StreamSettings> seen{settings()};
    EXPECT_TRUE(seen.contains(settings()));
    auto wireless = settings();
    wireless.directWireless = false;
    EXPECT_FALSE(seen.contains(wireless));
}

TEST(HostSettingsChange, EncodesOnlyPresentFields) {
    // The positional fields are token, maxFPS and bitrate; the skipped maxFPS must not appear in
    // the JSON.
    const HostSettingsChange bitrate{12, std::nullopt, 8'000'000};
    EXPECT_EQ(Json::parse(Wire::encode(bitrate)), Json::parse(R"({"token":12,"bitrate":8000000})"));
    // A change with just a token has nothing to apply, yet its token is still encoded.
    const HostSettingsChange tokenOnly{5};
    EXPECT_TRUE(tokenOnly.isEmpty());
    EXPECT_EQ(Json::parse(Wire::encode(tokenOnly)), Json::parse(R"({"token":5})"));
    EXPECT_EQ(asText(Wire::encode(HostSettingsChange{})), "{}");

    const auto decoded = Wire::decode<HostSettingsChange>(asBytes(R"({"captureScale":1,"directWireless":null})"));
    EXPECT_EQ(decoded, (HostSettingsChange{.captureScale = 1.0}));
    EXPECT_FALSE(Wire::decode<HostSettingsChange>(asBytes(R"({"bitrate":"8000000"})")));
    EXPECT_FALSE(Wire::decode<HostSettingsChange>(asBytes("[]")));
}

TEST(HostSettingsChange, EmptinessIgnoresTheTokenOnly) {
    EXPECT_TRUE(HostSettingsChange{}.isEmpty());
    // A field set to false is still a present field, so emptiness depends on presence and not on
    // the value.
    EXPECT_FALSE((HostSettingsChange{.prioritizeSpeed = false}.isEmpty()));
    EXPECT_FALSE((HostSettingsChange{.directWireless = false}.isEmpty()));
    // The token is ignored for emptiness but does count in equality and in the hash.
    EXPECT_NE((HostSettingsChange{.token = 1, .maxFPS = 60}), (HostSettingsChange{.token = 2, .maxFPS = 60}));
    EXPECT_NE(std::hash<HostSettingsChange>{}({.token = 1}), std::hash<HostSettingsChange>{}({.token = 2}));
}

TEST(HostSettingsChange, AppliedLaysPresentFieldsOverTheSettings) {
    const auto base = settings();
    // The token isn't part of the settings, so applying a change that holds nothing else returns
    // them unmodified.
    EXPECT_EQ(HostSettingsChange{.token = 9}.applied(base), base);

    // Every field differs from the base, so one left out of applied() would keep its old value and
    // fail the comparison.
    const HostSettingsChange all{1, 240, 150'000'000, 1.0, true, true, false};
    EXPECT_EQ(all.applied(base), (StreamSettings{240, 150'000'000, 1.0, true, true, false}));

    // A present directWireless wins over an absent one; an absent one keeps what the settings hold.
    EXPECT_EQ(HostSettingsChange{.directWireless = false}.applied(base).directWireless, false);
    auto wireless = base;
    wireless.directWireless = true;
    EXPECT_EQ(HostSettingsChange{.maxFPS = 30}.applied(wireless).directWireless, true);
    EXPECT_EQ(HostSettingsChange{.maxFPS = 30}.applied(base).directWireless, std::nullopt);
}
