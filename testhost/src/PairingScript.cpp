/*
 * Answers pairing requests from a list of scripted words, one used up per request, and leaves the
 * answer to the real HostPairing when the word is empty or the list has run out. of() keeps one
 * script per HostPairing, so later connections carry on in the list instead of starting again. A
 * word can refuse outright, accept by cable, or spoil one field of a real acceptance.
 */
#include "testhost/PairingScript.h"

#include <map>

#include "tovi/core/Base64URL.h"
#include "tovi/host/pairing/PairingExchangeHost.h"
#include "tovi/identity/MacID.h"
#include "tovi/pairing/PairingProof.h"

namespace tovi::testhost {

std::shared_ptr<PairingScript> PairingScript::of(const std::shared_ptr<HostPairing>& pairing,
                                                 const std::vector<std::string>& answers) {
    struct Entry {
        std::weak_ptr<HostPairing> run;
        std::shared_ptr<PairingScript> script;
    };
    static std::mutex lock;
    static std::map<const HostPairing*, Entry> runs;
    const std::lock_guard guard(lock);
    // Dead runs go before the lookup, because a new HostPairing may get the address of an old one
    // and would then inherit its half-used script.
    std::erase_if(runs, [](const auto& entry) { return entry.second.run.expired(); });
    auto& entry = runs[pairing.get()];
    // The answers count only when the script is made; later calls for the same run get the
    // existing one.
    if (!entry.script) entry = {pairing, std::make_shared<PairingScript>(answers)};
    return entry.script;
}

HostPairing::Outcome PairingScript::answer(HostPairing& pairing, const PairRequest& request, ByteView deviceFingerprint) {
    std::string scripted;
    {
        // The lock covers only the taking of a word, so a slow answer does not hold up other
        // requests.
        const std::lock_guard guard(lock_);
        if (next_ < answers_.size()) scripted = answers_[next_++];
    }
    using PairingExchange::refusal;
    if (scripted.empty()) return pairing.answer(request, deviceFingerprint);
    if (scripted == "shown") return {refusal(PairResult::shown), false};
    if (scripted == "locked") return {refusal(PairResult::locked), false};
    if (scripted == "open-on-mac") return {refusal(PairResult::openOnMac), false};
    if (scripted == "busy") return {refusal(PairResult::busy), false};
    // "busy:30" passes 30 to the refusal. The part after the colon must start with a number, or
    // std::stod throws.
    if (scripted.starts_with("busy:")) return {refusal(PairResult::busy, std::nullopt, std::stod(scripted.substr(5))), false};
    if (scripted == "cable") {
        // A request that does not ask by cable gets the normal answer, but the word is used up all
        // the same.
        if (request.method != PairRequest::ask || request.cable != true) return pairing.answer(request, deviceFingerprint);
        PairResult accepted;
        accepted.ok = true;
        accepted.method = std::string(PairResult::cable);
        accepted.macID = MacID::make(pairing.macFingerprint());
        accepted.name = pairing.macName();
        accepted.recognitionKey = Base64URL::encode(pairing.recognitionKey());
        return {accepted, true};
    }
    // wrong-proof and short-key spoil a true acceptance.
    auto outcome = pairing.answer(request, deviceFingerprint);
    if (!outcome.accepted) return outcome;
    if (scripted == "wrong-proof") {
        // The proof is computed in the usual way from a fixed wrong key, so it is well formed but
        // does not match.
        const Bytes wrongKey(32, 0x5A);
        outcome.result.proof =
            Base64URL::encode(PairingProof::macProof(wrongKey, pairing.macFingerprint(), deviceFingerprint));
    } else if (scripted == "short-key") {
        // One byte short of the 32 that HostState requires of a recognition key.
        outcome.result.recognitionKey = Base64URL::encode(Bytes(31, 0x11));
    }
    return outcome;
}

} // namespace tovi::testhost
