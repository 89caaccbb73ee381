#pragma once

// The host's half of the pairing exchange (the device's half is PairingExchange.h).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tovi/core/Bytes.h"
#include "tovi/pairing/PairRequest.h"
#include "tovi/pairing/PairResult.h"

namespace tovi::PairingExchange {

// Host side: whether the request's proof is the device's proof for this key and these fingerprints.
bool proves(const PairRequest& request, ByteView key, ByteView deviceFingerprint, ByteView macFingerprint);

// Host side: the acceptance with the Mac's proof, identity and the recognition key it gives.
PairResult acceptance(ByteView key, ByteView macFingerprint, ByteView deviceFingerprint, std::string macName,
                      ByteView recognitionKey);

// Host side: a refusal.
PairResult refusal(std::string_view reason, std::optional<std::int64_t> triesLeft = std::nullopt,
                   std::optional<double> retryAfter = std::nullopt, std::optional<std::string> message = std::nullopt);

} // namespace tovi::PairingExchange
