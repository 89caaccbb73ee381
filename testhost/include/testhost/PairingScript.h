#pragma once

// The scripted pairing answers of one host run (--pair-answer): each pairing request takes the
// next one; once they are used up, requests get the true answers of HostPairing. Shared by every
// pairing connection of the run; safe from any thread.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tovi/host/pairing/HostPairing.h"

namespace tovi::testhost {

class PairingScript {
public:
    // The script of the run that `pairing` belongs to, made from `answers` on first use.
    static std::shared_ptr<PairingScript> of(const std::shared_ptr<HostPairing>& pairing,
                                             const std::vector<std::string>& answers);

    explicit PairingScript(std::vector<std::string> answers) : answers_(std::move(answers)) {}

    // The answer to one request: the next scripted one applied to it, or the true one.
    HostPairing::Outcome answer(HostPairing& pairing, const PairRequest& request, ByteView deviceFingerprint);

private:
    std::mutex lock_;
    std::vector<std::string> answers_;
    std::size_t next_ = 0;
};

} // namespace tovi::testhost
