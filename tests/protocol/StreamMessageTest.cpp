/*
 * Checks the binary framing of stream messages and the compact form of parameter sets. A message
 * is a 14-byte header followed by its payload; serialized writes both, while parseHeader reads the
 * header alone and doesn't need the payload to be there. Size rules are separate steps applied to
 * a parsed header or a length: payloadLimit by kind, isAcceptablePairingReply for pairing and
 * fitsFrame for the length field. ParameterSets has its own layout and reports failure with an
 * empty result on both encoding and decoding.
 */
#include <gtest/gtest.h>

#include <set>

#include "tovi/core/StreamMessage.h"
#include "tovi/core/ParameterSets.h"

using namespace tovi;

TEST(StreamMessage, SerializesTheDocumentedExample) {
    StreamMessage message{StreamMessageKind::clipboard, 0.5, false, {0x61, 0x62}};
    // The kind byte 0x20 comes first, then the timestamp as a big-endian double (0.5 is 3F E0 and
    // six zero bytes), the keyframe flag 0, the length 2 in four big-endian bytes, and the
    // payload.
    const Bytes expected{0x20, 0x3F, 0xE0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x02, 0x61, 0x62};
    EXPECT_EQ(message.serialized(), expected);
}

TEST(StreamMessage, EveryKindByteRoundTrips) {
    std::set<std::uint8_t> seen;
    for (const auto kind : allStreamMessageKinds) {
        // The insertion fails if two kinds share a byte, which a round trip of each kind alone
        // might not show.
        EXPECT_TRUE(seen.insert(rawValue(kind)).second) << name(kind);
        StreamMessage message{kind, 1234.25, true, {1, 2, 3}};
        const auto bytes = message.serialized();
        const auto header = StreamMessage::parseHeader(bytes);
        ASSERT_TRUE(header) << name(kind);
        EXPECT_EQ(header->kind, kind);
        // 1234.25 is exact in binary, so the timestamp can be compared without a tolerance.
        EXPECT_EQ(header->timestamp, 1234.25);
        EXPECT_TRUE(header->isKeyframe);
        EXPECT_EQ(header->payloadLength, 3);
        EXPECT_EQ(streamMessageKind(rawValue(kind)), kind);
    }
    // Adding a kind means raising this number and adjusting the unnamed ranges in the next test.
    EXPECT_EQ(seen.size(), 58u);
}

TEST(StreamMessage, ByteTableNamesExactlyTheListedBytes) {
    for (int byte = 0; byte < 256; ++byte) {
        // The gaps hold 3 + 47 + 148 = 198 bytes, which leaves the 58 named ones. Byte 255 is
        // among these: unknown is a listed kind with its own byte.
        const bool unnamed = (byte >= 29 && byte <= 31) || (byte >= 33 && byte <= 79) || (byte >= 107 && byte <= 254);
        EXPECT_EQ(streamMessageKind(static_cast<std::uint8_t>(byte)).has_value(), !unnamed) << byte;
    }
    EXPECT_EQ(streamMessageKind(255), StreamMessageKind::unknown);
}

TEST(StreamMessage, HeaderParsing) {
    Bytes header(14, 0);
    // One byte short of the 14-byte header is refused.
    EXPECT_FALSE(StreamMessage::parseHeader(ByteView(header).first(13)));

    header[0] = rawValue(StreamMessageKind::frame);
    header[10] = 0xFF;
    header[11] = 0xFF;
    header[12] = 0xFF;
    header[13] = 0xFF;
    const auto parsed = StreamMessage::parseHeader(header);
    ASSERT_TRUE(parsed);
    // The length is read as unsigned; as a signed 32-bit number it would be -1. Parsing succeeds
    // even for this size, so callers have to compare it with payloadLimit before they allocate or
    // read.
    EXPECT_EQ(parsed->payloadLength, 4'294'967'295LL);

    struct Case {
        std::uint8_t kindByte;
        std::uint8_t flag;
        StreamMessageKind kind;
        bool keyframe;
    };
    // An unnamed byte parses as unknown instead of failing, so a receiver still learns the payload
    // length. Only the flag value 1 means keyframe; 2 and 255 do not.
    for (const auto& c : {Case{30, 1, StreamMessageKind::unknown, true}, Case{79, 2, StreamMessageKind::unknown, false},
                          Case{107, 255, StreamMessageKind::unknown, false},
                          Case{254, 0, StreamMessageKind::unknown, false},
                          Case{255, 1, StreamMessageKind::unknown, true}, Case{1, 1, StreamMessageKind::frame, true}}) {
        header[0] = c.kindByte;
        header[9] = c.flag;
        const auto h = StreamMessage::parseHeader(header);
        ASSERT_TRUE(h);
        EXPECT_EQ(h->kind, c.kind) << int(c.kindByte);
        EXPECT_EQ(h->isKeyframe, c.keyframe) << int(c.flag);
    }
}

TEST(StreamMessage, ParsesAHeaderInsideALargerBuffer) {
    StreamMessage message{StreamMessageKind::ping, -2.0, false, {9, 9}};
    Bytes buffer{0xAA, 0xBB};
    const auto frame = message.serialized();
    buffer.insert(buffer.end(), frame.begin(), frame.end());
    // The view must start at the header itself; parseHeader doesn't search for it, and the payload
    // bytes behind it do no harm.
    const auto header = StreamMessage::parseHeader(ByteView(buffer).subspan(2));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->kind, StreamMessageKind::ping);
    EXPECT_EQ(header->timestamp, -2.0);
}

TEST(StreamMessage, PayloadLimits) {
    struct Case {
        StreamMessageKind kind;
        std::int64_t length;
        bool accepted;
    };
    // The limits are inclusive: 32 MiB for the two frame kinds and 4 MiB for windowList and
    // unknown. One byte more is refused.
    for (const auto& c : {Case{StreamMessageKind::frame, 33'554'432, true}, Case{StreamMessageKind::frame, 33'554'433, false},
                          Case{StreamMessageKind::toviColorFrame, 33'554'432, true},
                          Case{StreamMessageKind::windowList, 4'194'304, true},
                          Case{StreamMessageKind::windowList, 4'194'305, false},
                          Case{StreamMessageKind::unknown, 4'194'305, false}}) {
        EXPECT_EQ(c.length <= StreamMessage::payloadLimit(c.kind), c.accepted) << name(c.kind) << " " << c.length;
    }
    // A pairing reply must be a pairResult with 1 to 4096 bytes; the goodbye below fails by its
    // kind although its length would fit.
    for (const auto& [length, accepted] : std::vector<std::pair<std::int64_t, bool>>{{0, false}, {1, true}, {4096, true}, {4097, false}}) {
        StreamHeader header{StreamMessageKind::pairResult, 0, false, length};
        EXPECT_EQ(StreamMessage::isAcceptablePairingReply(header), accepted) << length;
    }
    EXPECT_FALSE(StreamMessage::isAcceptablePairingReply({StreamMessageKind::goodbye, 0, false, 10}));
}

TEST(ParameterSets, CompactEncoding) {
    // The leading 4 is followed by the number of sets, 2. Each set then has a two-byte big-endian
    // length before its bytes: 00 01 for AA, 00 02 for BB CC.
    const Bytes example{0x04, 0x02, 0x00, 0x01, 0xAA, 0x00, 0x02, 0xBB, 0xCC};
    const ParameterSets sets{4, {{0xAA}, {0xBB, 0xCC}}};
    EXPECT_EQ(sets.encoded(), example);
    EXPECT_EQ(ParameterSets::decode(example), sets);

    struct Case {
        Bytes bytes;
        std::optional<ParameterSets> expected;
    };
    Bytes trailing = example;
    trailing.push_back(0x77);
    // Bytes after the last counted set are ignored, so a count of zero accepts FF FF behind it. A
    // set or a length field that is cut short makes the whole decode fail.
    const std::vector<Case> cases{
        {{}, std::nullopt},
        {{0x04}, std::nullopt},
        {{0x04, 0x00, 0xFF, 0xFF}, ParameterSets{4, {}}},
        {Bytes(example.begin(), example.end() - 1), std::nullopt},
        {{0x04, 0x01, 0x00}, std::nullopt},
        {trailing, sets},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(ParameterSets::decode(cases[i].bytes), cases[i].expected) << "case " << i;
    }
}

TEST(StreamMessage, RefusesAPayloadTheLengthFieldCannotHold) {
    // A 4 GiB payload is too large to build in a test; the check serialized() applies is tested at its edge.
    EXPECT_TRUE(StreamMessage::fitsFrame(0xFFFF'FFFFull));
    // Cut to 32 bits these sizes would become 0 and 3, so the check has to see the full 64-bit
    // size.
    EXPECT_FALSE(StreamMessage::fitsFrame(0x1'0000'0000ull));
    EXPECT_FALSE(StreamMessage::fitsFrame(0x1'0000'0003ull));
}

TEST(ParameterSets, RefusesWhatTheCompactFormCannotHold) {
    const Bytes largest(0xFFFF, 0x42);
    const Bytes tooLarge(0x10000, 0x42);
    const std::vector<Bytes> maxSets(255, Bytes{0x01});
    const std::vector<Bytes> tooManySets(256, Bytes{0x01});
    struct Case {
        ParameterSets sets;
        bool encodes;
    };
    // A set's length must fit two bytes (65,535), and the count and the leading number one byte
    // each (0 to 255). A single set that is too long refuses the whole encoding rather than being
    // skipped.
    const std::vector<Case> cases{
        {{4, {largest}}, true},      {{4, {{0xAA}, tooLarge}}, false}, {{4, maxSets}, true},
        {{4, tooManySets}, false},   {{255, {{0xAA}}}, true},          {{256, {{0xAA}}}, false},
        {{-1, {{0xAA}}}, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto encoded = cases[i].sets.encoded();
        // Even an encoding without sets has two bytes, so an empty result can only mean refusal.
        EXPECT_EQ(!encoded.empty(), cases[i].encodes) << "case " << i;
        if (cases[i].encodes) {
            EXPECT_EQ(ParameterSets::decode(encoded), cases[i].sets) << "case " << i;
        }
    }
}
