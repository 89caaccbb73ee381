/*
 * Checks a device's proof and builds the replies, keeping no state between calls. Binary values
 * travel as Base64URL text, so they are decoded before a check and encoded into a reply.
 */
#include "tovi/host/pairing/PairingExchangeHost.h"

#include "tovi/core/Base64URL.h"
#include "tovi/identity/MacID.h"
#include "tovi/pairing/PairingProof.h"

namespace tovi::PairingExchange {

bool proves(const PairRequest& request, ByteView key, ByteView deviceFingerprint, ByteView macFingerprint) {
    const auto proof = Base64URL::decode(request.proof);
    // Text that does not decode counts as a failed proof.
    return proof && PairingProof::isValidDeviceProof(*proof, key, deviceFingerprint, macFingerprint);
}

PairResult acceptance(ByteView key, ByteView macFingerprint, ByteView deviceFingerprint, std::string macName,
                      ByteView recognitionKey) {
    PairResult out;
    out.ok = true;
    // The Mac's fingerprint comes first here but second in the device's proof; both have the same
    // type, so the compiler would not catch a swap.
    out.proof = Base64URL::encode(PairingProof::macProof(key, macFingerprint, deviceFingerprint));
    out.macID = MacID::make(macFingerprint);
    out.name = std::move(macName);
    out.recognitionKey = Base64URL::encode(recognitionKey);
    return out;
}

PairResult refusal(std::string_view reason, std::optional<std::int64_t> triesLeft, std::optional<double> retryAfter,
                   std::optional<std::string> message) {
    PairResult out;
    out.ok = false;
    out.reason = std::string(reason);
    // Zero tries left is a value of its own, distinct from no count given.
    out.triesLeft = triesLeft;
    out.retryAfter = retryAfter;
    out.message = std::move(message);
    return out;
}

} // namespace tovi::PairingExchange
