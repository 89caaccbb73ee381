/*
 * Answers each pairing request by its version first and then its method. Link and code requests
 * test their key through one shared lambda, which gives an outcome only when the proof holds. The
 * cached code key and the tries left carry over between requests and change without a lock, so
 * calls must not overlap.
 */
#include "tovi/host/pairing/HostPairing.h"

#include "tovi/host/pairing/PairingExchangeHost.h"

#include "tovi/pairing/PairingProof.h"

namespace tovi {

HostPairing::HostPairing(std::string code, Bytes secret, Bytes macFingerprint, Bytes recognitionKey,
                         std::string macName)
    : code_(std::move(code)), secret_(std::move(secret)), macFingerprint_(std::move(macFingerprint)),
      recognitionKey_(std::move(recognitionKey)), macName_(std::move(macName)) {}

const Bytes& HostPairing::codeKey() {
    // A failed derivation is cached as empty bytes and not repeated; answer then treats the code
    // as not matching.
    if (!codeKey_) codeKey_ = PairingProof::codeKey(code_, macFingerprint_).value_or(Bytes{});
    return *codeKey_;
}

HostPairing::Outcome HostPairing::answer(const PairRequest& request, ByteView deviceFingerprint) {
    if (request.v != PairRequest::version) {
        PairResult refused;
        refused.message = "This Mac speaks another version of pairing.";
        return {refused, false};
    }
    const auto accept = [&](ByteView key) -> std::optional<Outcome> {
        if (!PairingExchange::proves(request, key, deviceFingerprint, macFingerprint_)) return std::nullopt;
        return Outcome{PairingExchange::acceptance(key, macFingerprint_, deviceFingerprint, macName_, recognitionKey_),
                       true};
    };
    if (request.method == PairRequest::qr) {
        // A failed link proof leaves triesLeft_ alone, and the link still works once the code is
        // closed.
        if (auto done = accept(PairingProof::qrKey(secret_))) return *done;
        return {PairingExchange::refusal(PairResult::expired), false};
    }
    if (request.method == PairRequest::code) {
        // Tested before codeKey, so a closed door never starts the slow derivation.
        if (triesLeft_ <= 0) return {PairingExchange::refusal(PairResult::closed), false};
        if (const auto& key = codeKey(); !key.empty()) {
            if (auto done = accept(key)) return *done;
        }
        // Only a failure costs a try: starting from 5, four failures report 4, 3, 2 and 1 left,
        // and the fifth reports closed with 0.
        --triesLeft_;
        return {PairingExchange::refusal(triesLeft_ > 0 ? PairResult::code : PairResult::closed, triesLeft_), false};
    }
    if (request.method == PairRequest::ask) return {PairingExchange::refusal(PairResult::shown), false};
    if (request.method == PairRequest::cancel) return {PairingExchange::refusal(PairResult::stopped), false};
    PairResult refused;
    refused.message = "This Mac does not know that way of pairing.";
    return {refused, false};
}

} // namespace tovi
