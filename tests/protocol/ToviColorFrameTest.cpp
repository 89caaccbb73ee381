/*
 * Checks how a colour frame's slice table is parsed and how one frame is sent as a delta against
 * another. The parser yields the slice offsets that both making and applying a delta rely on, so a
 * frame without a layout can do neither. A delta holds the base's timestamp, the new frame's
 * header part, a bitmap of changed slices, those slices and the trailing bytes. Synthetic frames
 * probe exact bounds, while recorded ones go through the full round trip.
 */
#include <gtest/gtest.h>

#include <bit>
#include <optional>

#include "support/Fixtures.h"
#include "tovi/core/BigEndian.h"
#include "tovi/color/ToviColorFrame.h"
#include "tovi/host/color/ToviColorDelta.h"

using namespace tovi;

namespace {

// A synthetic colour frame: every field of the layout can be set, slices are filled with
// `fill + slice index`.
struct Shape {
    std::uint16_t headerSize = 20;
    std::uint8_t pictureByte = 64;
    std::vector<std::uint16_t> sizes{3, 5};
    std::size_t trailing = 0;
    std::optional<std::uint16_t> sliceCount = std::nullopt;  // when it should differ from sizes.size()
    std::optional<std::uint32_t> frameSize = std::nullopt;  // when it should differ from the real length - 4
    std::uint8_t fill = 0x10;
    bool withSlices = true;                   // false: stop after the size table
};

// Writes the frame from front to back and fills in its size last. With the defaults the header
// part is 12 + 20 + 8 = 40 bytes, the size table ends at 44, the slices end at 47 and 52, and the
// size field holds 48.
Bytes build(const Shape& shape) {
    Bytes out{0x01, 0x00, 0x00, 0x80, 0, 0, 0, 0, 'i', 'c', 'p', 'f'};
    appendBigEndian(out, shape.headerSize);
    out.resize(12 + shape.headerSize, 0xAA);
    out.push_back(shape.pictureByte);
    out.insert(out.end(), 4, 0xBB);
    appendBigEndian(out, shape.sliceCount.value_or(static_cast<std::uint16_t>(shape.sizes.size())));
    // The upper five bits of the picture byte give the picture header's length in bytes: 64 >> 3
    // is 8. Seven are written by now, so one byte of padding follows.
    out.resize(12 + shape.headerSize + (shape.pictureByte >> 3), 0xCC);
    // Counts the whole size table in advance, so the loop below adds just the slice lengths.
    // Slices count even when withSlices leaves them out, which lets a header announce a frame far
    // larger than the bytes built.
    std::size_t total = out.size() + 2 * shape.sizes.size();
    for (const auto size : shape.sizes) {
        appendBigEndian(out, size);
        total += size;
    }
    total += shape.trailing;
    if (shape.withSlices) {
        for (std::size_t i = 0; i < shape.sizes.size(); ++i)
            out.insert(out.end(), shape.sizes[i], static_cast<std::uint8_t>(shape.fill + i));
        out.insert(out.end(), shape.trailing, 0xEE);
    }
    // The size field leaves out the four bytes in front of it.
    writeBigEndian(out.data() + 4, shape.frameSize.value_or(static_cast<std::uint32_t>(total - 4)));
    return out;
}

// An empty file is reported but doesn't stop the test here, as gtest's fatal assertions need a
// function returning void.
ToviColorFrame fixture(std::string_view name, double timestamp) {
    auto bytes = fixtures::read(name);
    EXPECT_FALSE(bytes.empty()) << name;
    return ToviColorFrame(std::move(bytes), timestamp);
}

// Counts the set bits of the bitmap, which follows the 8 timestamp bytes and the header part.
// Slice i is bit i % 8 of byte i / 8, lowest bit first. There is one offset more than there are
// slices, hence the i + 1 in the loop.
std::size_t markedCount(ByteView delta, const ToviColorFrame& frame) {
    const auto& offsets = frame.layout()->offsets;
    std::size_t count = 0;
    for (std::size_t i = 0; i + 1 < offsets.size(); ++i) count += (delta[8 + offsets[0] + i / 8] >> (i % 8)) & 1;
    return count;
}

} // namespace

TEST(ToviColorFrame, LayoutOfRealFrames) {
    const auto frame = fixture("colour-256x128-1.icpf", 1);
    ASSERT_TRUE(frame.layout());
    EXPECT_EQ(frame.layout()->length, frame.payload().size());
    // 16 slices and the end of the last one.
    EXPECT_EQ(frame.layout()->offsets.size(), 17u);
    EXPECT_EQ(frame.layout()->offsets.back(), frame.payload().size());
    EXPECT_EQ(fixture("colour-128x128-1.icpf", 1).layout()->offsets.size(), 9u);
}

TEST(ToviColorFrame, LayoutBounds) {
    struct Case {
        const char* name;
        Shape shape;
        bool valid;
    };
    // Picture byte 63 gives a length of 7, one too short, while 71 gives 8 just as 64 does. With a
    // slice count of 3 the third size is read from the fill of slice 0 as 0x1010, or 4112 bytes,
    // which runs far past the frame's end.
    const Case cases[] = {
        {"baseline", {}, true},
        {"header size 19", {.headerSize = 19}, false},
        {"header size 20 is the least", {.headerSize = 20}, true},
        {"picture header byte 63", {.pictureByte = 63}, false},
        {"low bits of the picture header byte are ignored", {.pictureByte = 71}, true},
        {"longer picture header", {.pictureByte = 96}, true},
        {"slice count 0", {.sizes = {}}, false},
        {"slice size 0", {.sizes = {3, 0, 5}}, false},
        {"15 trailing bytes", {.trailing = 15}, true},
        {"16 trailing bytes", {.trailing = 16}, false},
        {"slice count above the table", {.sliceCount = 3}, false},
    };
    for (const auto& c : cases) {
        const ToviColorFrame frame(build(c.shape), 0);
        EXPECT_EQ(frame.layout().has_value(), c.valid) << c.name;
    }

    auto bytes = build({});
    const auto good = ToviColorFrame::parseLayout(bytes);
    ASSERT_TRUE(good);
    EXPECT_EQ(good->offsets, (std::vector<std::size_t>{44, 47, 52}));

    auto wrongTag = bytes;
    wrongTag[11] = 'g';
    EXPECT_FALSE(ToviColorFrame(wrongTag, 0).layout());
    EXPECT_FALSE(ToviColorFrame(Bytes(bytes.begin(), bytes.begin() + 31), 0).layout());

    // A frame must be exactly as long as its size field says, so one byte more or less leaves it
    // without a layout.
    auto longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(ToviColorFrame(longer, 0).layout());
    auto shorter = bytes;
    shorter.pop_back();
    EXPECT_FALSE(ToviColorFrame(shorter, 0).layout());
}

TEST(ToviColorFrame, FrameSizeBoundsAreCheckedWithoutTheSlices) {
    // 512 slices make a frame of exactly 0x2000000 bytes; only the header part is at hand, as
    // in a delta.
    std::vector<std::uint16_t> sizes(512, 65535);
    // 511 * 65535 + 64983 bytes of slices and 40 + 1024 bytes before them add up to 33,554,432, or
    // 0x2000000.
    sizes.back() = 64983;
    Shape shape{.sizes = sizes, .withSlices = false};
    const auto header = build(shape);
    ASSERT_EQ(readBigEndian<std::uint32_t>(header, 4), 0x1FFFFFCu);
    const auto layout = ToviColorFrame::parseLayout(header);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->length, ToviColorFrame::maxPayloadBytes);
    // One byte more would pass as a trailing byte, so it is the upper bound that refuses this
    // frame.
    shape.frameSize = 0x1FFFFFD;
    EXPECT_FALSE(ToviColorFrame::parseLayout(build(shape)));

    // The size table must lie within the bytes at hand and within the frame.
    auto cut = build({.sizes = {3, 5}, .withSlices = false});
    EXPECT_TRUE(ToviColorFrame::parseLayout(cut));
    // The table ends at byte 44, the last one at hand; without it the second size is incomplete.
    cut.pop_back();
    EXPECT_FALSE(ToviColorFrame::parseLayout(cut));
    // The frame would end at 44, right behind the size table, with no room for the slices.
    EXPECT_FALSE(ToviColorFrame::parseLayout(build({.frameSize = 40})));
    // A slice that runs past 4 + F.
    EXPECT_FALSE(ToviColorFrame::parseLayout(build({.frameSize = 45})));
}

TEST(ToviColorFrame, DeltaRoundTripOnRealFrames) {
    const auto first = fixture("colour-256x128-1.icpf", 10.5);
    const auto second = fixture("colour-256x128-2.icpf", 10.75);
    const auto third = fixture("colour-256x128-3.icpf", 11.0);

    const auto delta = ToviColorDelta::make(second, first);
    ASSERT_TRUE(delta);
    EXPECT_LT(delta->size(), second.payload().size() * 6 / 10);
    // Half of the 16 slices differ.
    EXPECT_EQ(markedCount(*delta, second), 8u);
    // The delta names its base by timestamp. The new frame's own time isn't taken from there but
    // passed to applying.
    EXPECT_EQ(readBigEndian<std::uint64_t>(*delta, 0), std::bit_cast<std::uint64_t>(10.5));

    const auto rebuilt = first.applying(*delta, 10.75);
    ASSERT_TRUE(rebuilt);
    EXPECT_TRUE(std::ranges::equal(rebuilt->payload(), second.payload()));
    EXPECT_EQ(rebuilt->timestamp(), 10.75);
    EXPECT_EQ(rebuilt->layout(), second.layout());

    // The rebuilt frame is the base of the next delta.
    const auto next = ToviColorDelta::make(third, *rebuilt);
    ASSERT_TRUE(next);
    const auto last = rebuilt->applying(*next, 11.0);
    ASSERT_TRUE(last);
    EXPECT_TRUE(std::ranges::equal(last->payload(), third.payload()));
}

TEST(ToviColorFrame, IdenticalSlicesMakeAnEmptyBitmap) {
    const auto base = fixture("colour-256x128-1.icpf", 1);
    const auto same = fixture("colour-256x128-1.icpf", 2);
    const auto delta = ToviColorDelta::make(same, base);
    ASSERT_TRUE(delta);
    const std::size_t dataStart = same.layout()->offsets.front();
    // The header part travels even when no slice changed; 16 slices need two bitmap bytes.
    EXPECT_EQ(delta->size(), 8 + dataStart + 2);
    EXPECT_EQ((*delta)[8 + dataStart], 0);
    EXPECT_EQ((*delta)[8 + dataStart + 1], 0);
    const auto rebuilt = base.applying(*delta, 2);
    ASSERT_TRUE(rebuilt);
    EXPECT_TRUE(std::ranges::equal(rebuilt->payload(), same.payload()));

    // Trailing bytes travel in the delta's tail.
    const ToviColorFrame tailBase(build({.sizes = std::vector<std::uint16_t>(8, 16), .trailing = 7}), 1);
    const ToviColorFrame tailNext(build({.sizes = std::vector<std::uint16_t>(8, 16), .trailing = 7}), 2);
    const auto tailDelta = ToviColorDelta::make(tailNext, tailBase);
    ASSERT_TRUE(tailDelta);
    // 56 is 40 header bytes plus eight sizes of two bytes; then come one bitmap byte and the 7
    // trailing bytes.
    EXPECT_EQ(tailDelta->size(), 8u + 56 + 1 + 7);
    EXPECT_TRUE(std::ranges::equal(tailBase.applying(*tailDelta, 2)->payload(), tailNext.payload()));
}

TEST(ToviColorFrame, DeltaMustSaveAnEighth) {
    // Eight slices of 16 bytes: the frame is 184 bytes, the bound 184 - 23 = 161. Six changed
    // slices make a delta of 8 + 56 + 1 + 96 = 161 bytes, five of 145.
    const ToviColorFrame base(build({.sizes = std::vector<std::uint16_t>(8, 16), .fill = 0x10}), 1);
    auto changedIn = [](std::size_t count) {
        auto bytes = build({.sizes = std::vector<std::uint16_t>(8, 16), .fill = 0x10});
        // Slice i starts at 56 + 16 * i. A single changed byte is enough to send the whole slice.
        for (std::size_t i = 0; i < count; ++i) bytes[56 + 16 * i] ^= 0xFF;
        return ToviColorFrame(bytes, 2);
    };
    ASSERT_EQ(base.payload().size(), 184u);
    // A delta exactly as long as the bound is already refused.
    EXPECT_FALSE(ToviColorDelta::make(changedIn(6), base));
    const auto delta = ToviColorDelta::make(changedIn(5), base);
    ASSERT_TRUE(delta);
    EXPECT_EQ(delta->size(), 145u);
    // Bits 0 to 4, for the first five slices.
    EXPECT_EQ((*delta)[8 + 56], 0x1F);
    EXPECT_TRUE(std::ranges::equal(base.applying(*delta, 2)->payload(), changedIn(5).payload()));
}

TEST(ToviColorFrame, RefusedDeltas) {
    const auto first = fixture("colour-256x128-1.icpf", 10.5);
    const auto second = fixture("colour-256x128-2.icpf", 10.75);
    const auto other = fixture("colour-128x128-1.icpf", 10.5);
    // One byte short of its size field, so it has no layout. It and other carry the base's
    // timestamp, 10.5, so the refusals below aren't due to a wrong time.
    const ToviColorFrame broken(Bytes(first.payload().begin(), first.payload().end() - 1), 10.5);
    const auto delta = *ToviColorDelta::make(second, first);

    // Slice counts must match in both directions, and both frames need a layout.
    EXPECT_FALSE(ToviColorDelta::make(other, first));
    EXPECT_FALSE(ToviColorDelta::make(second, other));
    EXPECT_FALSE(ToviColorDelta::make(second, broken));
    EXPECT_FALSE(other.applying(delta, 11));
    EXPECT_FALSE(broken.applying(delta, 11));

    // The base is named by its exact timestamp bits.
    EXPECT_FALSE(fixture("colour-256x128-1.icpf", 10.25).applying(delta, 11));
    // Zero and negative zero compare equal as doubles but differ in the sign bit, so a plain ==
    // would wrongly accept the second.
    const auto zero = fixture("colour-256x128-1.icpf", 0.0);
    const auto negativeZero = fixture("colour-256x128-1.icpf", -0.0);
    const auto fromZero = *ToviColorDelta::make(second, zero);
    EXPECT_TRUE(zero.applying(fromZero, 11));
    EXPECT_FALSE(negativeZero.applying(fromZero, 11));

    // Length bounds come before anything else is read.
    EXPECT_FALSE(first.applying(ByteView(delta).first(39), 11));
    EXPECT_FALSE(first.applying(Bytes(ToviColorFrame::maxPayloadBytes + 1, 0), 11));

    // Body length must add up exactly.
    auto longer = delta;
    longer.push_back(0);
    EXPECT_FALSE(first.applying(longer, 11));
    EXPECT_FALSE(first.applying(ByteView(delta).first(delta.size() - 1), 11));

    // Slice 5 changed size (1113 to 988 bytes); with its bit cleared the delta is unusable.
    const std::size_t bitmapAt = 8 + second.layout()->offsets.front();
    // 0x20 is bit 5 of the first bitmap byte. With it cleared, slice 5 would come from the base
    // with the wrong size, and its 988 bytes in the delta would belong to no slice.
    ASSERT_TRUE(delta[bitmapAt] & 0x20);
    auto cleared = delta;
    cleared[bitmapAt] &= static_cast<std::uint8_t>(~0x20);
    EXPECT_FALSE(first.applying(cleared, 11));

    // A header that fails the parse.
    auto badTag = delta;
    // Eight timestamp bytes, then the tag at byte 8 of the header part.
    badTag[8 + 8] = 'x';
    EXPECT_FALSE(first.applying(badTag, 11));
}
