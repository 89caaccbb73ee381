// Host bytes into the picture decoder under each kind's rule: a picture that decodes is within the
// kind's largest size, and nothing decodes past the allocation limit (the sanitizer build would
// report the allocation).
#include <cstdint>

#include "session/HostPicture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const tovi::ByteView bytes(data, size);
    for (const auto& rule : {tovi::HostPictureRule::thumbnail(), tovi::HostPictureRule::icon(),
                             tovi::HostPictureRule::cursor(), tovi::HostPictureRule::preview()}) {
        const auto picture = tovi::decodeHostPicture(bytes, rule);
        if (picture && (picture->isNull() || picture->width() > rule.largest.width() ||
                        picture->height() > rule.largest.height()))
            __builtin_trap();
    }
    return 0;
}
