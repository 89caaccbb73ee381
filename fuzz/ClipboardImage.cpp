// Peer bytes into the clipboard image parser, with both size limits. Whatever decodes has a
// matching signature, fits its limit and encodes back to the very same payload.
#include <cstdint>

#include "tovi/color/ToviClipboardImage.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovi;
    const ByteView payload(data, size);
    for (const std::size_t limit : {ToviClipboardImage::maxClientBytes, ToviClipboardImage::maxHostBytes,
                                    std::size_t{16}}) {
        const auto image = ToviClipboardImage::decode(payload, limit);
        if (!image) continue;
        check(image->data.size() <= limit);
        check(ToviClipboardImage::isValidImageBytes(image->data, image->format));
        const auto again = ToviClipboardImage::encode(image->format, image->data, limit);
        check(again && Bytes(payload.begin(), payload.end()) == *again);
    }
    return 0;
}
