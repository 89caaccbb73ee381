// The host's picture pipeline: Annex-B conversion, and encoded pictures that a client-side
// decoder turns back into frames of the right size.

#include <gtest/gtest.h>

#include "support/HevcDecoder.h"
#include "testhost/VideoSource.h"
#include "tovi/core/AnnexB.h"

namespace tovi::testhost {
namespace {

// Copies the views into owned byte strings so that they can be compared with the expected units.
// The viewed buffer must still be alive at the call.
std::vector<Bytes> copies(const std::vector<ByteView>& units) {
    std::vector<Bytes> out;
    for (auto unit : units) out.emplace_back(unit.begin(), unit.end());
    return out;
}

TEST(AnnexB, SplitsOnThreeAndFourByteStartCodes) {
    struct Case {
        const char* what;
        Bytes stream;
        std::vector<Bytes> units;
    };
    // In the trailing-zeros row five zeros stand between 9 and 1: the last two belong to the next
    // start code 0, 0, 1, and the three before them are dropped rather than added to the first
    // unit.
    const std::vector<Case> cases = {
        {"four-byte codes", {0, 0, 0, 1, 0x40, 1, 0, 0, 0, 1, 0x42, 2}, {{0x40, 1}, {0x42, 2}}},
        {"three-byte codes", {0, 0, 1, 0x26, 9, 0, 0, 1, 0x02, 8}, {{0x26, 9}, {0x02, 8}}},
        {"trailing zeros dropped", {0, 0, 1, 0x26, 9, 0, 0, 0, 0, 0, 1, 0x02}, {{0x26, 9}, {0x02}}},
        {"junk before the first code", {7, 7, 0, 0, 1, 0x26}, {{0x26}}},
        {"no start code", {1, 2, 3}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(copies(AnnexB::units(c.stream)), c.units) << c.what;
}

TEST(AnnexB, LengthPrefixedRoundTripsAndRefusesOverruns) {
    const Bytes a{0x26, 1, 2}, b{0x02};
    const Bytes framed = AnnexB::lengthPrefixed({a, b});
    // Each unit follows its length as four bytes, highest first: three bytes give 0, 0, 0, 3 and
    // one byte gives 0, 0, 0, 1.
    EXPECT_EQ(framed, (Bytes{0, 0, 0, 3, 0x26, 1, 2, 0, 0, 0, 1, 0x02}));
    const auto back = AnnexB::splitLengthPrefixed(framed);
    ASSERT_TRUE(back);
    EXPECT_EQ(copies(*back), (std::vector<Bytes>{a, b}));
    // The prefix announces four bytes but three follow. The next input ends inside the prefix
    // itself. Both must give no result rather than a shortened unit.
    EXPECT_FALSE(AnnexB::splitLengthPrefixed(Bytes{0, 0, 0, 4, 1, 2, 3}));
    EXPECT_FALSE(AnnexB::splitLengthPrefixed(Bytes{0, 0, 1}));
}

TEST(VideoSource, PicturesDecodeAtTheirSizeAndKeyFramesComeWithParameterSets) {
    VideoSource video;
    std::string error;
    ASSERT_TRUE(video.configure({160, 96, 30, 1'000'000}, error)) << error;

    // One decoder serves the whole loop, because pictures between key frames can depend on those
    // decoded before them.
    testing::HevcDecoder decoder;
    std::vector<Bytes> lumas;
    for (int i = 0; i < 6; ++i) {
        // The request comes before next(), so picture 4 itself must be the key frame, not the one
        // after it.
        if (i == 4) video.requestKeyframe();
        auto out = video.next(1'766'102'400.0 + i / 30.0, 0);
        ASSERT_TRUE(out.picture) << "picture " << i;
        const bool expectKey = i == 0 || i == 4;
        EXPECT_EQ(out.picture->isKeyframe, expectKey) << "picture " << i;
        EXPECT_EQ(out.sets.has_value(), expectKey) << "picture " << i;
        if (out.sets) {
            EXPECT_EQ(out.sets->nalUnitHeaderLength, 4);
            ASSERT_EQ(out.sets->sets.size(), 3u); // VPS, SPS, PPS
            EXPECT_EQ(AnnexB::nalType(out.sets->sets[0]), AnnexB::vps);
            EXPECT_EQ(AnnexB::nalType(out.sets->sets[1]), AnnexB::sps);
            EXPECT_EQ(AnnexB::nalType(out.sets->sets[2]), AnnexB::pps);
            decoder.apply(*out.sets);
        }
        // One access unit, no parameter sets inside it.
        const auto units = AnnexB::splitLengthPrefixed(out.picture->payload);
        ASSERT_TRUE(units);
        // HEVC numbers its slice types below the VPS type, so this rules out parameter sets and
        // every other non-slice unit.
        for (auto unit : *units) EXPECT_LT(AnnexB::nalType(unit), AnnexB::vps);
        const auto picture = decoder.decode(out.picture->payload);
        ASSERT_TRUE(picture) << "picture " << i;
        EXPECT_EQ(picture->width, 160);
        EXPECT_EQ(picture->height, 96);
        lumas.push_back(picture->luma);
    }
    // Neighbouring pictures must differ in luma, which shows that the source moves and the decoder
    // is not returning an old picture.
    for (std::size_t i = 1; i < lumas.size(); ++i) EXPECT_NE(lumas[i], lumas[i - 1]) << "frame " << i << " repeats";
}

TEST(VideoSource, ANewSizeStartsAgainWithParameterSets) {
    VideoSource video;
    std::string error;
    ASSERT_TRUE(video.configure({160, 96, 30, 1'000'000}, error)) << error;
    ASSERT_TRUE(video.next(0, 0).sets);
    // The second picture carries no sets, so the sets seen after the new configure() come from the
    // size change.
    EXPECT_FALSE(video.next(0, 0).sets);
    ASSERT_TRUE(video.configure({96, 64, 30, 1'000'000}, error)) << error;
    auto out = video.next(0, 0);
    ASSERT_TRUE(out.sets && out.picture);
    EXPECT_TRUE(out.picture->isKeyframe);
    // A fresh decoder shows that the new stream needs nothing from the old one.
    testing::HevcDecoder decoder;
    decoder.apply(*out.sets);
    const auto picture = decoder.decode(out.picture->payload);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 96);
    EXPECT_EQ(picture->height, 64);

    EXPECT_FALSE(video.configure({15, 64, 30, 1'000'000}, error));
    // A refused configure() leaves the previous settings in force, so the width is still 96 and
    // not 15.
    EXPECT_EQ(video.settings()->width, 96);
}

} // namespace
} // namespace tovi::testhost
