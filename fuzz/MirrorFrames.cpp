// A sharer's picture body as a still image, and pasted bytes as a viewing link. A still that
// parses writes back to a body that parses to the same still; a link gives a code that parses.
#include <cstdint>

#include "MirrorFrames.h"
#include "MirrorLink.h"
#include "tovi/mirror/ToviMirrorInvite.h"

using namespace tovi;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView bytes(data, size);
    if (const auto still = MirrorFrames::still(bytes)) {
        if (still->sets.sets.size() < 3 || still->picture.empty()) __builtin_trap();
        if (MirrorFrames::still(MirrorFrames::body(*still)) != still) __builtin_trap();
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto code = MirrorLink::viewingCode(text)) {
        if (!ToviMirrorInvite::fromViewingCode(*code)) __builtin_trap();
        if (MirrorLink::viewingCode(MirrorLink::make(*code)) != code) __builtin_trap();
    }
    return 0;
}
