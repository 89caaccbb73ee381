// The decoder configuration record built from a stream's parameter sets: its header repeats the
// stream's profile, chroma format and bit depths, and it carries every set behind the announced
// NAL length size.

#include <gtest/gtest.h>

#include "support/VideoTestSupport.h"
#include "video/HevcConfiguration.h"

namespace tovi {
namespace {

using namespace tovi::testing;

struct RecordCase {
    const char* fixture;
    int profile; // general_profile_idc
    int chromaFormat;
    int bitDepthMinus8;
};

void PrintTo(const RecordCase& c, std::ostream* out) { *out << c.fixture; }

class RecordHeader : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordHeader, RepeatsTheSequenceParameterSet) {
    const RecordCase& c = GetParam();
    const auto stream = fixtureStream(c.fixture);
    const auto record = hevcConfigurationRecord(stream.sets);
    ASSERT_TRUE(record);
    const Bytes& r = *record;
    ASSERT_GE(r.size(), 23u);
    EXPECT_EQ(r[0], 1);
    EXPECT_EQ(r[1] & 0x1f, c.profile);
    EXPECT_EQ(r[16] & 0x03, c.chromaFormat);
    EXPECT_EQ(r[17] & 0x07, c.bitDepthMinus8);
    EXPECT_EQ(r[18] & 0x07, c.bitDepthMinus8);
    EXPECT_EQ(r[21] & 0x03, 3) << "four-byte NAL lengths";
    EXPECT_EQ(r[22], 3) << "VPS, SPS, PPS";
    // The arrays: type, one unit, its 16-bit length and bytes, in the host's order.
    std::size_t at = 23;
    for (const Bytes& set : stream.sets.sets) {
        ASSERT_LE(at + 5 + set.size(), r.size());
        EXPECT_EQ(r[at] & 0x3f, (set[0] >> 1) & 0x3f);
        EXPECT_EQ(readBigEndian<std::uint16_t>(r, at + 1), 1);
        EXPECT_EQ(readBigEndian<std::uint16_t>(r, at + 3), set.size());
        EXPECT_TRUE(std::equal(set.begin(), set.end(), r.begin() + static_cast<std::ptrdiff_t>(at + 5)));
        at += 5 + set.size();
    }
    EXPECT_EQ(at, r.size());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RecordHeader,
                         ::testing::Values(RecordCase{"main8.hevc", 1, 1, 0}, RecordCase{"main10.hevc", 2, 1, 2},
                                           RecordCase{"main444.hevc", 4, 3, 0},
                                           RecordCase{"main444-10.hevc", 4, 3, 2}),
                         [](const auto& info) { return caseName(info.param.fixture); });

TEST(HevcConfiguration, RefusesLengthSizesAndEmptySets) {
    auto sets = fixtureStream("main8.hevc").sets;
    for (int length : {0, 5, 255}) {
        sets.nalUnitHeaderLength = length;
        EXPECT_FALSE(hevcConfigurationRecord(sets)) << length;
    }
    sets.nalUnitHeaderLength = 2;
    EXPECT_EQ((*hevcConfigurationRecord(sets))[21] & 0x03, 1);
    EXPECT_FALSE(hevcConfigurationRecord(ParameterSets{4, {}}));
    // A truncated SPS still gives a record, with neutral header values.
    sets.sets[1].resize(6);
    const auto record = hevcConfigurationRecord(sets);
    ASSERT_TRUE(record);
    EXPECT_EQ((*record)[16] & 0x03, 1);
}

// Writes a sequence parameter set up to its bit depths, with emulation-prevention bytes.
Bytes syntheticSps(std::uint64_t chromaFormat, std::uint64_t lumaMinus8, std::uint64_t chromaMinus8) {
    std::vector<bool> bits;
    const auto put = [&](std::uint64_t value, int count) {
        for (int i = count - 1; i >= 0; --i) bits.push_back(((value >> i) & 1) != 0);
    };
    const auto ue = [&](std::uint64_t value) {
        const std::uint64_t code = value + 1;
        const int length = 64 - __builtin_clzll(code);
        put(0, length - 1);
        put(code, length);
    };
    put(0, 4);                 // vps id
    put(0, 3);                 // one sub-layer
    put(1, 1);                 // temporal id nesting
    put(0x01, 8);              // profile space, tier, profile 1
    for (int i = 0; i < 11; ++i) put(i == 10 ? 93 : 0x60, 8); // compatibility, constraints, level
    ue(0);                     // sps id
    ue(chromaFormat);
    if (chromaFormat == 3) put(0, 1);
    ue(1920);
    ue(1080);
    put(0, 1);                 // no conformance window
    ue(lumaMinus8);
    ue(chromaMinus8);
    put(1, 1);                 // stop bit
    while (bits.size() % 8) bits.push_back(false);
    Bytes unit{0x42, 0x01};
    int zeros = 0;
    for (std::size_t i = 0; i < bits.size(); i += 8) {
        std::uint8_t byte = 0;
        for (std::size_t b = 0; b < 8; ++b) byte = static_cast<std::uint8_t>(byte << 1 | bits[i + b]);
        if (zeros >= 2 && byte <= 3) {
            unit.push_back(3);
            zeros = 0;
        }
        unit.push_back(byte);
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    return unit;
}

TEST(HevcConfiguration, OutOfRangeFormatAndDepthsFallBackToTheDefaults) {
    constexpr std::uint64_t huge = 1ull << 31;
    struct Case {
        std::uint64_t chroma, luma, chromaDepth;
        int expectedChroma, expectedLuma, expectedChromaDepth;
    };
    const Case cases[] = {
        {2, 2, 1, 2, 2, 1},          // a valid set is repeated as it is
        {huge, 0, 0, 1, 0, 0},       {4, 2, 2, 1, 0, 0},
        {3, huge, 2, 1, 0, 0},       {3, 2, huge, 1, 0, 0},
        {0, 8, 0, 1, 0, 0},          {huge + 3, 0, 0, 1, 0, 0},
    };
    for (const auto& c : cases) {
        const ParameterSets sets{4, {syntheticSps(c.chroma, c.luma, c.chromaDepth)}};
        const auto record = hevcConfigurationRecord(sets);
        ASSERT_TRUE(record);
        EXPECT_EQ((*record)[16] & 0x03, c.expectedChroma) << c.chroma << " " << c.luma << " " << c.chromaDepth;
        EXPECT_EQ((*record)[17] & 0x07, c.expectedLuma) << c.chroma << " " << c.luma << " " << c.chromaDepth;
        EXPECT_EQ((*record)[18] & 0x07, c.expectedChromaDepth) << c.chroma << " " << c.luma << " " << c.chromaDepth;
    }
}

} // namespace
} // namespace tovi
