#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "tovi/core/Bytes.h"
#include "tovi/identity/CryptoHandles.h"
#include "tovi/pairing/MacInfo.h"
#include "tovi/core/Wire.h"

namespace tovi {

// The macInfo payload: the exact JSON bytes of a MacInfo, the Mac's public point and its ECDSA
// signature over those bytes, each in padded standard Base64. The signature covers the bytes as
// sent; they are never re-encoded before checking. The host signs with MacInfoSigning.h.
struct SignedMacInfo {
    std::string info;
    std::string key;
    std::string sig;

    struct Verified {
        MacInfo info;
        Bytes fingerprint; // to compare with the fingerprint of the connection it came on
    };

    // Absent on any failure: Base64, point, signature, JSON, or a macID that is not the key's.
    std::optional<Verified> verified() const;
    // The description without any check.
    std::optional<MacInfo> unverifiedInfo() const;

    static constexpr auto wireFields() {
        return std::tuple{Wire::field("info", &SignedMacInfo::info), Wire::field("key", &SignedMacInfo::key),
                          Wire::field("sig", &SignedMacInfo::sig)};
    }
    bool operator==(const SignedMacInfo&) const = default;
};

} // namespace tovi
