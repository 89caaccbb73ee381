/*
 * Builds a pairing request and judges the reply to it. readResult turns a reply's bytes into a
 * PairResult, which accepted checks against a shared key and acceptedOverCable checks without one.
 * Both yield a Paired only if the reply names the Mac whose fingerprint the caller holds and
 * carries a 32-byte recognition key.
 */
#include "tovi/pairing/PairingExchange.h"

#include "tovi/core/Base64URL.h"
#include "tovi/identity/MacID.h"
#include "tovi/pairing/PairingProof.h"
#include "tovi/core/Wire.h"

namespace tovi::PairingExchange {

namespace {

bool isRecognitionKey(const std::optional<std::string>& text) {
    if (!text) return false;
    const auto bytes = Base64URL::decode(*text);
    return bytes && bytes->size() == 32;
}

bool namesTheMac(const std::optional<std::string>& macID, ByteView macFingerprint) {
    const auto expected = MacID::make(macFingerprint);
    // Without the empty check, a fingerprint that yields no ID would match a reply whose macID is
    // empty.
    return macID && !expected.empty() && *macID == expected;
}

} // namespace

PairRequest request(std::string_view method, const std::optional<Bytes>& key, ByteView deviceFingerprint,
                    ByteView macFingerprint, std::string name, std::optional<std::string> model, std::optional<bool> cable) {
    PairRequest out;
    out.v = PairRequest::version;
    out.method = std::string(method);
    // Without a key the proof is an empty string.
    out.proof = key ? Base64URL::encode(PairingProof::deviceProof(*key, deviceFingerprint, macFingerprint)) : std::string();
    out.name = std::move(name);
    out.model = std::move(model);
    out.cable = cable;
    return out;
}

std::optional<PairResult> readResult(const StreamHeader& header, ByteView payload) {
    // The payload must be exactly as long as its header says before it is decoded.
    if (!StreamMessage::isAcceptablePairingReply(header) || static_cast<std::int64_t>(payload.size()) != header.payloadLength) {
        return std::nullopt;
    }
    return Wire::decode<PairResult>(payload);
}

std::optional<Paired> accepted(const PairResult& result, ByteView key, ByteView macFingerprint, ByteView deviceFingerprint) {
    if (!result.ok || !result.proof) return std::nullopt;
    const auto proof = Base64URL::decode(*result.proof);
    if (!proof || !PairingProof::isValidMacProof(*proof, key, macFingerprint, deviceFingerprint)) return std::nullopt;
    if (!namesTheMac(result.macID, macFingerprint) || !isRecognitionKey(result.recognitionKey)) return std::nullopt;
    return Paired{*result.macID, result.name, *result.recognitionKey, false};
}

std::optional<Paired> acceptedOverCable(const PairResult& result, bool onCable, ByteView macFingerprint) {
    // A cable result that carries a proof is refused, and the caller's own onCable must agree with
    // the method the reply claims.
    if (!result.ok || result.method != PairResult::cable || !onCable || result.proof) return std::nullopt;
    if (!namesTheMac(result.macID, macFingerprint) || !isRecognitionKey(result.recognitionKey)) return std::nullopt;
    return Paired{*result.macID, result.name, *result.recognitionKey, true};
}

} // namespace tovi::PairingExchange
