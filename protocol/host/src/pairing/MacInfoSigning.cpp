/*
 * Encodes the description once, signs those bytes and returns the same bytes in Base64, so a
 * checker needs no second encoding that might differ. If a step fails, no partial result is
 * returned.
 */
#include "tovi/host/pairing/MacInfoSigning.h"

#include "tovi/core/Base64.h"
#include "tovi/identity/RemoteKey.h"

namespace tovi::MacInfoSigning {

std::optional<SignedMacInfo> sign(const MacInfo& info, const KeyHandle& privateKey) {
    const Bytes json = Wire::encode(info);
    if (json.empty()) return std::nullopt;
    const auto point = RemoteKey::publicPoint(privateKey);
    if (!point) return std::nullopt;
    const auto signature = RemoteKey::sign(privateKey, json);
    if (!signature) return std::nullopt;
    return SignedMacInfo{Base64::encode(json), Base64::encode(*point), Base64::encode(*signature)};
}

} // namespace tovi::MacInfoSigning
