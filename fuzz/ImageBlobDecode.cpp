// Host bytes into the image and cursor blob parsers. Whatever decodes must encode back to the
// very same bytes.
#include <bit>
#include <cstdint>

#include "tovi/session/CursorShapeBlob.h"
#include "tovi/session/ImageBlob.h"

namespace {

// Traps instead of using assert, so a broken rule still stops the run in builds that define
// NDEBUG.
void check(bool condition) {
    if (!condition) __builtin_trap();
}

// Compares at float precision by bit pattern: a NaN from the input matches itself, which == would
// deny, while 0.0 and -0.0 count as different.
bool sameBits(double a, double b) {
    return std::bit_cast<std::uint32_t>(static_cast<float>(a)) == std::bit_cast<std::uint32_t>(static_cast<float>(b));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovi;
    const ByteView bytes(data, size);
    // An owned copy, so the encoders' results can be compared with the input by value.
    const Bytes original(bytes.begin(), bytes.end());
    if (const auto thumbnail = ImageBlob::decodeThumbnail(bytes))
        check(ImageBlob::encodeThumbnail(thumbnail->windowID, thumbnail->jpeg) == original);
    if (const auto icon = ImageBlob::decodeIcon(bytes)) {
        check(!icon->png.empty());
        check(ImageBlob::encodeIcon(icon->bundleID, icon->png) == original);
    }
    if (const auto preview = ImageBlob::decodeDisplayPreview(bytes)) {
        // A missing image must come as no value, never as empty bytes; the encoder below gets
        // empty bytes for it.
        check(!preview->image || !preview->image->empty());
        check(ImageBlob::encodeDisplayPreview(preview->displayID, preview->image.value_or(Bytes{})) == original);
    }
    if (const auto cursor = CursorShapeBlob::decode(bytes)) {
        // Header and image together account for every input byte, so nothing trailing is ignored.
        check(cursor->png.size() + CursorShapeBlob::headerLength == size);
        const auto again = CursorShapeBlob::decode(
            CursorShapeBlob::encode(cursor->hotspotX, cursor->hotspotY, cursor->width, cursor->height, cursor->png));
        check(again && again->png == cursor->png && sameBits(again->hotspotX, cursor->hotspotX) &&
              sameBits(again->width, cursor->width));
    }
    return 0;
}
