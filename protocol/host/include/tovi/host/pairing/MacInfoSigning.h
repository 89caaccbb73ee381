#pragma once

// The host signs its description once per key: the macInfo payload the device checks.

#include <optional>

#include "tovi/identity/CryptoHandles.h"
#include "tovi/pairing/MacInfo.h"
#include "tovi/pairing/SignedMacInfo.h"

namespace tovi::MacInfoSigning {

// The description's exact JSON bytes, the key's public point and the ECDSA signature; nothing
// when the key cannot sign.
std::optional<SignedMacInfo> sign(const MacInfo& info, const KeyHandle& privateKey);

} // namespace tovi::MacInfoSigning
