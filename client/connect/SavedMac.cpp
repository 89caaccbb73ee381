#include "SavedMac.h"

#include "tovi/core/Base64URL.h"

namespace tovi {

std::optional<Bytes> SavedMac::fingerprintData() const {
    auto bytes = Base64URL::decode(fingerprint);
    if (!bytes || bytes->size() != 32) return std::nullopt;
    return bytes;
}

} // namespace tovi
