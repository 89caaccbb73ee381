/*
 * Ties a saved record's pin to its macID: the stored fingerprint must decode to 32 bytes and give
 * the same macID again.
 */
#include "SavedMac.h"

#include "tovi/core/Base64URL.h"
#include "tovi/identity/MacID.h"

namespace tovi {

std::optional<Bytes> SavedMac::fingerprintData() const {
    auto bytes = Base64URL::decode(fingerprint);
    if (!bytes || bytes->size() != 32) return std::nullopt;
    return bytes;
}

bool SavedMac::identityHolds() const {
    const auto pin = fingerprintData();
    return pin && MacID::make(*pin) == macID;
}

} // namespace tovi
