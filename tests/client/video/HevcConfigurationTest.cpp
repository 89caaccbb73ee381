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

} // namespace
} // namespace tovi
