/*
 * Splits a compressed frame into its slices and rebuilds a frame from the previous one plus a
 * delta. parseLayout reads the header and slice size table into offsets; applying uses it on the
 * delta, whose body carries the new header and table, a bitmap, the marked slices and the trailing
 * bytes. Unmarked slices are copied from this frame's payload, so a delta works only on the frame
 * whose timestamp it names.
 */
#include "tovi/color/ToviColorFrame.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "tovi/core/BigEndian.h"

namespace tovi {

namespace {

constexpr std::uint32_t maxFrameSizeField = 0x1FFFFFC;
constexpr std::size_t minFrameHeaderSize = 20;
constexpr std::uint8_t minPictureHeaderByte = 64;
constexpr std::size_t maxTrailingBytes = 15;

void append(Bytes& out, const std::uint8_t* from, std::size_t count) { out.insert(out.end(), from, from + count); }

} // namespace

std::optional<ToviColorFrame::Layout> ToviColorFrame::parseLayout(ByteView bytes) {
    const std::size_t n = bytes.size();
    if (n < 32) return std::nullopt;
    if (std::memcmp(bytes.data() + 8, "icpf", 4) != 0) return std::nullopt;
    const auto frameSize = readBigEndian<std::uint32_t>(bytes, 4);
    if (frameSize > maxFrameSizeField) return std::nullopt;
    const std::size_t length = 4 + std::size_t{frameSize};
    const std::size_t headerSize = readBigEndian<std::uint16_t>(bytes, 12);
    if (headerSize < minFrameHeaderSize) return std::nullopt;
    // The furthest fixed field read below ends at headerSize + 19, so those reads stay inside the
    // input.
    if (n < headerSize + 20) return std::nullopt;
    const std::uint8_t pictureHeaderByte = bytes[12 + headerSize];
    if (pictureHeaderByte < minPictureHeaderByte) return std::nullopt;
    const std::size_t sliceCount = readBigEndian<std::uint16_t>(bytes, 17 + headerSize);
    if (sliceCount == 0) return std::nullopt;
    // The upper five bits of the byte give the picture header's length: 64 gives 8, so with a
    // headerSize of 148 the table starts at 168 and two slices put dataStart at 172.
    const std::size_t table = 12 + headerSize + (pictureHeaderByte >> 3);
    const std::size_t dataStart = table + 2 * sliceCount;
    // Only the header and table must be present in bytes. A delta body lacks its unmarked slices,
    // so slice sizes are checked against the declared length instead.
    if (dataStart > std::min(n, length)) return std::nullopt;

    Layout layout;
    layout.length = length;
    layout.offsets.reserve(sliceCount + 1);
    layout.offsets.push_back(dataStart);
    std::size_t end = dataStart;
    for (std::size_t i = 0; i < sliceCount; ++i) {
        const std::size_t size = readBigEndian<std::uint16_t>(bytes, table + 2 * i);
        if (size == 0 || size > length - end) return std::nullopt;
        end += size;
        layout.offsets.push_back(end);
    }
    if (length - end > maxTrailingBytes) return std::nullopt;
    return layout;
}

ToviColorFrame::ToviColorFrame(Bytes payload, double timestamp)
    : payload_(std::make_shared<const Bytes>(std::move(payload))), timestamp_(timestamp) {
    auto layout = parseLayout(*payload_);
    // A payload that is cut short or has extra bytes gets no layout, and applying then refuses to
    // use it as a base.
    if (layout && layout->length == payload_->size()) layout_ = std::move(layout);
}

ToviColorFrame::ToviColorFrame(std::shared_ptr<const Bytes> payload, double timestamp, Layout layout)
    : payload_(std::move(payload)), timestamp_(timestamp), layout_(std::move(layout)) {}

std::optional<ToviColorFrame> ToviColorFrame::applying(ByteView delta, double timestamp) const {
    if (!layout_) return std::nullopt;
    if (delta.size() < minDeltaBytes || delta.size() > maxPayloadBytes) return std::nullopt;
    // Compared as bit patterns, so the base must match exactly, without floating-point equality
    // rules.
    if (readBigEndian<std::uint64_t>(delta, 0) != std::bit_cast<std::uint64_t>(timestamp_)) return std::nullopt;

    const ByteView body = delta.subspan(8);
    auto parsed = parseLayout(body);
    if (!parsed || parsed->offsets.size() != layout_->offsets.size()) return std::nullopt;
    const Layout& next = *parsed;
    const Layout& old = *layout_;

    const std::size_t sliceCount = next.offsets.size() - 1;
    const std::size_t dataStart = next.offsets.front();
    const std::size_t slicesAt = dataStart + bitmapBytes(sliceCount);
    if (body.size() < slicesAt) return std::nullopt;
    const std::uint8_t* bitmap = body.data() + dataStart;

    // Adds up the exact body size. With slicesAt 173, four trailing bytes, and slices of 100 and
    // 200 of which only the second is marked, it is 377.
    std::size_t expected = slicesAt + (next.length - next.offsets.back());
    for (std::size_t i = 0; i < sliceCount; ++i) {
        const std::size_t size = next.sliceSize(i);
        if (isMarked(bitmap, i)) {
            expected += size;
        } else if (size != old.sliceSize(i)) {
            return std::nullopt;
        }
    }
    // Equality here keeps the copies below within body.
    if (expected != body.size()) return std::nullopt;

    auto out = std::make_shared<Bytes>();
    out->reserve(next.length);
    const std::uint8_t* oldBytes = payload_->data();
    append(*out, body.data(), dataStart);
    std::size_t at = slicesAt;
    for (std::size_t i = 0; i < sliceCount; ++i) {
        const std::size_t size = next.sliceSize(i);
        if (isMarked(bitmap, i)) {
            append(*out, body.data() + at, size);
            at += size;
        } else {
            append(*out, oldBytes + old.offsets[i], size);
        }
    }
    append(*out, body.data() + at, body.size() - at);
    return ToviColorFrame(std::shared_ptr<const Bytes>(std::move(out)), timestamp, std::move(*parsed));
}

} // namespace tovi
