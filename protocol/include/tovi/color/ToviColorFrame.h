#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "tovi/core/Bytes.h"

namespace tovi {

// One full-colour ProRes 4444 picture as it travels in a colour-frame message, with the slice
// deltas that carry only the slices that changed against an earlier picture.
//
// Payload: width (2), height (2), frame size F (4, counted from offset 4), "icpf", the frame
// header, the picture header with the slice count, the table of 16-bit slice sizes, the slices
// back to back, and fewer than 16 trailing bytes; exactly 4 + F bytes.
//
// Delta: the base's timestamp bits (8), the new frame's bytes up to its first slice, a bitmap of
// the changed slices (bit i % 8 of byte i / 8), the changed slices in order, the new tail.
//
// The record is an immutable value; copies share the payload bytes.
class ToviColorFrame {
public:
    struct Layout {
        std::size_t length = 0;            // 4 + F, the whole payload
        std::vector<std::size_t> offsets;  // slice count + 1: start of slice 0, then the end of each slice
        std::size_t sliceSize(std::size_t i) const { return offsets[i + 1] - offsets[i]; }
        bool operator==(const Layout&) const = default;
    };

    // The delta's bitmap of changed slices: its length, and whether slice `i` is marked.
    static constexpr std::size_t bitmapBytes(std::size_t sliceCount) { return (sliceCount + 7) / 8; }
    static constexpr bool isMarked(const std::uint8_t* bitmap, std::size_t i) { return (bitmap[i / 8] >> (i % 8)) & 1; }

    static constexpr std::size_t maxPayloadBytes = 0x2000000;
    static constexpr std::size_t minDeltaBytes = 40;

    // Never fails: a payload that does not parse, or whose length is not 4 + F, has no layout.
    ToviColorFrame(Bytes payload, double timestamp);

    ByteView payload() const { return *payload_; }
    double timestamp() const { return timestamp_; }
    const std::optional<Layout>& layout() const { return layout_; }

    // Client side, called on the base: the frame that a delta (ToviColorDelta) describes, stamped `timestamp`.
    std::optional<ToviColorFrame> applying(ByteView delta, double timestamp) const;

    // The layout of `bytes`: only the slice size table has to lie within them; slices and the
    // tail are checked against 4 + F.
    static std::optional<Layout> parseLayout(ByteView bytes);

private:
    ToviColorFrame(std::shared_ptr<const Bytes> payload, double timestamp, Layout layout);

    std::shared_ptr<const Bytes> payload_;
    double timestamp_ = 0;
    std::optional<Layout> layout_;
};

} // namespace tovi
