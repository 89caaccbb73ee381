// The mirror link's header words, still pictures and viewing links, as pure rules.
#include <gtest/gtest.h>

#include "MirrorFrames.h"
#include "MirrorLink.h"
#include "MirrorStatus.h"
#include "MirrorStillSample.h"
#include "tovi/mirror/ToviMirrorInvite.h"
#include "tovi/core/BigEndian.h"

using namespace tovi;
using namespace tovi::MirrorFrames;

// Each row feeds one 32-bit word to classify together with what the link currently permits,
// because the same word can change meaning: 0x40000000 is a permission only while one is expected,
// and 0x80000004 is audio only where audio is supported.
TEST(MirrorFrames, HeaderWordsAsTheLinkAllows) {
    struct Case {
        std::uint32_t word;
        bool expectsPermission, supportsAudio;
        Header expected;
    };
    const auto refusedSize = Refused{MirrorStatus::badFrameSize};
    const auto refusedAudio = Refused{MirrorStatus::badAudio};
    // The rows sit on the limits. Audio keeps its length in the low bits: 4 and 32768 pass, while
    // 6 (not a multiple of four) and 32772 are refused. A picture may be 1 to 524288 bytes, so
    // 0x00080001 is one too many and zero is refused.
    const Case cases[] = {
        {0x40000000, false, false, refusedSize},
        {0x40000000, true, false, Permission{}},
        {0x40000001, true, false, refusedSize}, // not the permission word: a picture too large
        {0x80000000, false, true, AudioEnd{}},
        {0x80000000, false, false, refusedAudio},
        {0x80000004, false, true, Audio{4}},
        {0x80000006, false, true, refusedAudio},
        {0x80008000, false, true, Audio{32768}},
        {0x80008004, false, true, refusedAudio},
        {0x80000004, false, false, refusedAudio},
        {0x00080000, false, false, Picture{524288}},
        {0x00000001, false, false, Picture{1}},
        {0x00080001, false, false, refusedSize},
        {0x00000000, false, false, refusedSize},
    };
    for (const auto& c : cases) {
        const auto got = classify(c.word, c.expectsPermission, c.supportsAudio);
        // The alternatives must match before their contents are compared. ASSERT ends the test
        // here on a mismatch, so the std::get calls below cannot throw.
        ASSERT_EQ(got.index(), c.expected.index()) << std::hex << c.word;
        if (const auto* refused = std::get_if<Refused>(&got)) {
            EXPECT_EQ(refused->status, std::get<Refused>(c.expected).status) << std::hex << c.word;
        } else if (const auto* audio = std::get_if<Audio>(&got)) {
            EXPECT_EQ(audio->length, std::get<Audio>(c.expected).length);
        } else if (const auto* picture = std::get_if<Picture>(&got)) {
            EXPECT_EQ(picture->length, std::get<Picture>(c.expected).length);
        }
    }
}

TEST(MirrorFrames, StillImagesRoundTripThroughTheirBody) {
    const auto sample = tovi::testing::stillSample();
    const auto parsed = still(body(sample));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, sample);
    // Three-byte start codes and trailing zero bytes read the same.
    Bytes loose;
    // Each set's extra zero runs into the next 00 00 01, so the parser must count it neither as
    // part of the set nor as a set of its own.
    for (const auto& set : sample.sets.sets) {
        loose.insert(loose.end(), {0, 0, 1});
        loose.insert(loose.end(), set.begin(), set.end());
        loose.push_back(0);
    }
    // The sample's picture begins with a four-byte start code. It is dropped here and replaced by
    // a three-byte one, yet the parsed result must still equal the sample with its four-byte form.
    const auto slice = ByteView(sample.picture).subspan(4);
    loose.insert(loose.end(), {0, 0, 1});
    loose.insert(loose.end(), slice.begin(), slice.end());
    EXPECT_EQ(still(loose), sample);
}

TEST(MirrorFrames, BodiesThatAreNoStillImage) {
    const auto sample = tovi::testing::stillSample();
    auto without = [&](int type) {
        MirrorStill cut = sample;
        // The HEVC unit type is the six bits below the top bit of the first byte: 0x42 >> 1 gives
        // 33, an SPS.
        std::erase_if(cut.sets.sets, [type](const Bytes& set) { return ((set[0] >> 1) & 0x3F) == type; });
        return body(cut);
    };
    auto withSlice = [&](int type) {
        MirrorStill other = sample;
        // Byte 4 is the first one after the start code. Type 1 is written as 0x02, leaving the
        // rest of the slice untouched.
        other.picture[4] = static_cast<std::uint8_t>(type << 1);
        return body(other);
    };
    Bytes setsLate = body(sample);
    // This refers to the sample, not to setsLate, so it stays valid while setsLate grows below.
    const auto& pps = sample.sets.sets.back();
    setsLate.insert(setsLate.end(), {0, 0, 0, 1});
    setsLate.insert(setsLate.end(), pps.begin(), pps.end());
    Bytes forbidden = body(sample);
    // Sets the top bit of the first unit's header, which HEVC requires to be zero.
    forbidden[4] |= 0x80;
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty", {}},
        {"no start code", Bytes{0x42, 0x01, 0x01, 0x01, 0x02}},
        {"bytes before the first start code", [&] { Bytes b{7}; const auto rest = body(sample); b.insert(b.end(), rest.begin(), rest.end()); return b; }()},
        {"no VPS", without(32)},
        {"no SPS", without(33)},
        {"no PPS", without(34)},
        {"a trailing picture, not intra", withSlice(1)},
        {"parameter sets after the slices", setsLate},
        {"forbidden bit", forbidden},
        {"only parameter sets", [&] { MirrorStill s = sample; s.picture.clear(); return body(s); }()},
        {"a text", Bytes{'h', 'e', 'l', 'l', 'o'}},
    };
    for (const auto& [name, bytes] : cases) EXPECT_FALSE(still(bytes)) << name;
}

TEST(MirrorLink, CarriesAViewingCode) {
    const ToviMirrorInvite invite("100.64.0.7", 41000, Bytes(32, 9), false);
    const auto code = invite.recordableCameraViewingCode();
    const auto link = MirrorLink::make(code);
    // A viewing code contains bars, so the link has to carry them escaped, and reading it must
    // restore the exact code.
    EXPECT_EQ(link.find('|'), std::string::npos);
    EXPECT_EQ(MirrorLink::viewingCode(link), code);
    // "velnortovi:" is 11 characters long, so substr(11) leaves the part after the scheme, and the
    // scheme must match whatever its case.
    EXPECT_EQ(MirrorLink::viewingCode("VelnorTovi:" + link.substr(11)), code);
    EXPECT_EQ(MirrorLink::viewingCode("velnortovi:" + invite.viewingCode()), invite.viewingCode()) << "plain bars";
    // Refused in turn: a pairing link, an invite's text that is no viewing code, a foreign scheme,
    // a cut-off escape, an escape without hex digits, and a bare scheme.
    const std::vector<std::string> others = {"velnortovi://pair?v=1&m=X", "velnortovi:" + invite.text(), "https:" + code,
                                             "velnortovi:view%7", "velnortovi:view%zz", "velnortovi:"};
    for (const auto& other : others)
        EXPECT_FALSE(MirrorLink::viewingCode(other)) << other;
}
