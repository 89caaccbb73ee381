/*
 * Opens a signed description of a Mac and accepts it only if the signature, the key and the ID
 * agree.
 */
#include "tovi/pairing/SignedMacInfo.h"

#include <openssl/ecdsa.h>

#include "tovi/core/Base64.h"
#include "tovi/identity/MacID.h"
#include "tovi/identity/RemoteKey.h"
#include "tovi/identity/SPKI.h"

namespace tovi {

std::optional<SignedMacInfo::Verified> SignedMacInfo::verified() const {
    const auto json = Base64::decode(info);
    if (!json) return std::nullopt;
    const auto point = Base64::decode(key);
    if (!point || point->size() != RemoteKey::pointLength) return std::nullopt;
    const auto signature = Base64::decode(sig);
    if (!signature) return std::nullopt;
    const auto publicKey = RemoteKey::publicKey(*point);
    if (!publicKey) return std::nullopt;
    // A DER ECDSA signature, nothing after it.
    const unsigned char* cursor = signature->data();
    // d2i_ECDSA_SIG moves cursor past what it parsed, so a cursor short of the end means trailing
    // bytes.
    ECDSA_SIG* parsed = d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(signature->size()));
    const bool wellFormed = parsed && cursor == signature->data() + signature->size();
    ECDSA_SIG_free(parsed);
    if (!wellFormed) return std::nullopt;
    if (!RemoteKey::verify(*publicKey, *json, *signature)) return std::nullopt;
    auto decoded = Wire::decode<MacInfo>(*json);
    if (!decoded) return std::nullopt;
    Bytes fingerprint = SPKI::fingerprint(ByteView(*point));
    // The key came with the message, so a good signature alone shows only that the signer held
    // that key; this ties the key to the claimed ID.
    if (MacID::make(fingerprint) != decoded->macID) return std::nullopt;
    return Verified{std::move(*decoded), std::move(fingerprint)};
}

// Parses the same bytes with none of the checks above, so the fields are only claims.
std::optional<MacInfo> SignedMacInfo::unverifiedInfo() const {
    const auto json = Base64::decode(info);
    if (!json) return std::nullopt;
    return Wire::decode<MacInfo>(*json);
}

} // namespace tovi
