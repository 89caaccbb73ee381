#pragma once

// Saved-Mac records whose macID follows from their fingerprint, as a pairing makes them.

#include <cstdint>
#include <string>

#include "connect/SavedMac.h"
#include "tovi/core/Base64URL.h"
#include "tovi/identity/MacID.h"

namespace tovi::sample {

inline SavedMac savedMac(std::uint8_t seed, std::string name, double pairedAt = 0) {
    const Bytes pin(32, seed);
    SavedMac mac;
    mac.macID = MacID::make(pin);
    mac.fingerprint = Base64URL::encode(pin);
    mac.name = std::move(name);
    mac.recognitionKey = Base64URL::encode(Bytes(32, std::uint8_t(seed + 1)));
    mac.pairedAt = pairedAt;
    mac.method = std::string(SavedMac::methodCode);
    return mac;
}

} // namespace tovi::sample
