/*
 * Compares two colour frames slice by slice and writes the new one as a delta. The first pass
 * marks changed slices in a bitmap and adds up the exact size, so a delta that saves too little is
 * given up before any output is built. The second pass copies the marked slices in ascending order
 * between the new frame's leading and trailing bytes.
 */
#include "tovi/host/color/ToviColorDelta.h"

#include <bit>
#include <cstring>

#include "tovi/core/BigEndian.h"

namespace tovi::ToviColorDelta {

namespace {
void append(Bytes& out, const std::uint8_t* from, std::size_t count) { out.insert(out.end(), from, from + count); }
} // namespace

std::optional<Bytes> make(const ToviColorFrame& frame, const ToviColorFrame& base) {
    if (!frame.layout() || !base.layout()) return std::nullopt;
    const ToviColorFrame::Layout& next = *frame.layout();
    const ToviColorFrame::Layout& old = *base.layout();
    if (next.offsets.size() != old.offsets.size()) return std::nullopt;

    // The offsets hold one entry more than there are slices; the last one marks where the trailing
    // bytes begin.
    const std::size_t sliceCount = next.offsets.size() - 1;
    const std::uint8_t* nextBytes = frame.payload().data();
    const std::uint8_t* oldBytes = base.payload().data();
    Bytes bitmap(ToviColorFrame::bitmapBytes(sliceCount), 0);
    std::size_t changed = 0;
    for (std::size_t i = 0; i < sliceCount; ++i) {
        const std::size_t size = next.sliceSize(i);
        const bool same = size == old.sliceSize(i) &&
                          std::memcmp(nextBytes + next.offsets[i], oldBytes + old.offsets[i], size) == 0;
        if (!same) {
            // Lowest bit first: slice 10 sets bit 2 of byte 1.
            bitmap[i / 8] = static_cast<std::uint8_t>(bitmap[i / 8] | (1u << (i % 8)));
            changed += size;
        }
    }

    const std::size_t dataStart = next.offsets.front();
    const std::size_t tail = next.length - next.offsets.back();
    const std::size_t size = 8 + dataStart + bitmap.size() + changed + tail;
    // For a 1000-byte frame the limit is 875, so 874 bytes pass and 875 do not.
    if (size >= next.length - next.length / 8) return std::nullopt;

    Bytes out;
    out.reserve(size);
    appendBigEndian(out, std::bit_cast<std::uint64_t>(base.timestamp()));
    append(out, nextBytes, dataStart);
    append(out, bitmap.data(), bitmap.size());
    for (std::size_t i = 0; i < sliceCount; ++i) {
        if (ToviColorFrame::isMarked(bitmap.data(), i)) append(out, nextBytes + next.offsets[i], next.sliceSize(i));
    }
    append(out, nextBytes + next.offsets.back(), tail);
    return out;
}

} // namespace tovi::ToviColorDelta
