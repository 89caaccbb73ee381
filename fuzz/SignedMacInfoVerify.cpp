// A macInfo payload from the Mac into decoding and signature checking. A verified description
// must carry the MacID of the key that signed it.
#include <cstdint>

#include "tovi/identity/MacID.h"
#include "tovi/pairing/SignedMacInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto record = tovi::Wire::decode<tovi::SignedMacInfo>(tovi::ByteView(data, size));
    if (!record) return 0;
    const auto unverified = record->unverifiedInfo();
    if (const auto verified = record->verified()) {
        if (!unverified || !(verified->info == *unverified) ||
            tovi::MacID::make(verified->fingerprint) != verified->info.macID) {
            __builtin_trap();
        }
    }
    return 0;
}
