// Pasted bytes as an invitation text and as a viewing code. Whatever parses writes back to a text
// that parses to the same invitation.
#include <cstdint>

#include "tovi/mirror/ToviMirrorInvite.h"

using namespace tovi;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto invite = ToviMirrorInvite::fromText(text)) {
        if (!ToviMirrorInvite::isTailIP(invite->host) || invite->key.size() != 32 || invite->port == 0)
            __builtin_trap();
        if (ToviMirrorInvite::fromText(invite->text()) != invite) __builtin_trap();
    }
    if (const auto invite = ToviMirrorInvite::fromViewingCode(text)) {
        const auto code = invite->offersCameraRecording ? invite->recordableCameraViewingCode() : invite->viewingCode();
        if (ToviMirrorInvite::fromViewingCode(code) != invite) __builtin_trap();
        if (invite->offersCameraRecording && invite->supportsAudio) __builtin_trap();
    }
    return 0;
}
