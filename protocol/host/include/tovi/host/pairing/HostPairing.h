#pragma once

// The Mac's half of pairing for one host run: the 12-digit code it shows, the secret of its
// pairing link, and the answer to each pairing request. A code may be tried `codeTries` times per
// run; after that the door is closed until the host restarts.

#include <optional>
#include <string>

#include "tovi/core/Bytes.h"
#include "tovi/pairing/PairRequest.h"
#include "tovi/pairing/PairResult.h"

namespace tovi {

class HostPairing {
public:
    static constexpr int codeTries = 5;

    // `code` must pass PairingCode::check; `secret` is the link's 16 bytes.
    HostPairing(std::string code, Bytes secret, Bytes macFingerprint, Bytes recognitionKey, std::string macName);

    const std::string& code() const { return code_; }
    const Bytes& secret() const { return secret_; }
    int triesLeft() const { return triesLeft_; }
    const Bytes& macFingerprint() const { return macFingerprint_; }
    const Bytes& recognitionKey() const { return recognitionKey_; }
    const std::string& macName() const { return macName_; }

    struct Outcome {
        PairResult result;
        bool accepted = false;
    };
    // By code or by link: an acceptance with the Mac's proof when the device's proof holds. An
    // ask is answered "shown" (the code is on show), a cancel "stopped".
    Outcome answer(const PairRequest& request, ByteView deviceFingerprint);

private:
    const Bytes& codeKey(); // derived on first use: it takes a good part of a second

    std::string code_;
    Bytes secret_;
    Bytes macFingerprint_;
    Bytes recognitionKey_;
    std::string macName_;
    std::optional<Bytes> codeKey_;
    int triesLeft_ = codeTries;
};

} // namespace tovi
