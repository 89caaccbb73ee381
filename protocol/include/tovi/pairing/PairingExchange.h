#pragma once

// The two halves of the pairing exchange, after the TLS handshake has given each side the other's
// fingerprint: the device sends one pairRequest and reads one pairResult; the host checks the
// request's proof and answers. The transport (a connection with the pairing protocol, or the
// running session for an ask) belongs to the caller.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tovi/core/Bytes.h"
#include "tovi/pairing/PairRequest.h"
#include "tovi/pairing/PairResult.h"
#include "tovi/core/StreamMessage.h"

namespace tovi::PairingExchange {

// What an acceptance gives the device to save with the Mac.
struct Paired {
    std::string macID;
    std::optional<std::string> name;
    std::string recognitionKey; // the Base64URL text as received
    bool overCable = false;
    bool operator==(const Paired&) const = default;
};

// Device side: the request, its proof made with `key` (an empty proof without one).
PairRequest request(std::string_view method, const std::optional<Bytes>& key, ByteView deviceFingerprint,
                    ByteView macFingerprint, std::string name, std::optional<std::string> model = std::nullopt,
                    std::optional<bool> cable = std::nullopt);

// Device side: the answer frame, when it is a pairResult of 1 to 4096 bytes that decodes.
std::optional<PairResult> readResult(const StreamHeader& header, ByteView payload);

// Device side: an acceptance counts only when it is ok, its proof is the Mac's proof for this key
// and these fingerprints, its macID is that of the Mac's TLS fingerprint and its recognition key
// is 32 bytes.
std::optional<Paired> accepted(const PairResult& result, ByteView key, ByteView macFingerprint,
                               ByteView deviceFingerprint);

// Device side, an ask at home: an acceptance over the cable without a proof counts only when the
// device's own cable check says it is on the cable, the method is "cable", no proof came, the
// macID is that of the Mac's TLS fingerprint and the recognition key is 32 bytes.
std::optional<Paired> acceptedOverCable(const PairResult& result, bool onCable, ByteView macFingerprint);

} // namespace tovi::PairingExchange
