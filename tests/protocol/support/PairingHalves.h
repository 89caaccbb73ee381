#pragma once

// The device half and the host half of one pairing exchange, as the flows and the reference host
// use the library, with hooks where a test makes one side misbehave. Shared by the in-memory
// exchange test and the one over loopback TLS.
#include <functional>
#include <optional>
#include <string>

#include "tovi/core/Base64URL.h"
#include "tovi/host/pairing/HostPairing.h"
#include "tovi/host/pairing/PairingExchangeHost.h"
#include "tovi/pairing/PairingCode.h"
#include "tovi/pairing/PairingExchange.h"
#include "tovi/pairing/PairingProof.h"
#include "tovi/core/StreamMessage.h"
#include "tovi/core/Wire.h"

namespace tovi::fixtures {

// The host's side: the library's HostPairing over what it showed (a code and a link secret),
// with a hook to make its answer misbehave.
struct HostHalf {
    Bytes macFingerprint;
    std::string macName = "Studio";
    std::optional<std::string> code; // shown code
    std::optional<Bytes> secret;     // link secret
    Bytes recognitionKey = Bytes(32, 0x5C);
    std::function<void(PairResult&)> tamper; // a misbehaving or impostor host

    // The answer frame to one request frame, given the device fingerprint TLS showed.
    Bytes answer(ByteView requestFrame, ByteView deviceFingerprint) {
        if (!pairing) {
            pairing.emplace(code.value_or(""), secret.value_or(Bytes(16, 0)), macFingerprint, recognitionKey, macName);
        }
        PairResult result = PairingExchange::refusal(PairResult::closed);
        const auto header = StreamMessage::parseHeader(requestFrame);
        const auto request = header && header->kind == StreamMessageKind::pairRequest
                                 ? Wire::decode<PairRequest>(requestFrame.subspan(StreamMessage::headerLength))
                                 : std::nullopt;
        if (request) result = pairing->answer(*request, deviceFingerprint).result;
        if (tamper) tamper(result);
        return StreamMessage{StreamMessageKind::pairResult, 0, false, Wire::encode(result)}.serialized();
    }

    std::optional<HostPairing> pairing; // made on the first answer, from the fields above
};

// The device's side: the key it derived and the frames it sends and reads.
struct DeviceHalf {
    Bytes deviceFingerprint;
    Bytes macFingerprint; // as the TLS handshake gave it
    Bytes key;

    Bytes requestFrame(std::string_view method) const {
        const auto request = PairingExchange::request(method, key, deviceFingerprint, macFingerprint, "Ana’s iPad", "iPad14,1");
        return StreamMessage{StreamMessageKind::pairRequest, 0, false, Wire::encode(request)}.serialized();
    }

    std::optional<PairingExchange::Paired> read(ByteView answerFrame) const {
        const auto header = StreamMessage::parseHeader(answerFrame);
        if (!header) return std::nullopt;
        const auto result = PairingExchange::readResult(*header, answerFrame.subspan(StreamMessage::headerLength));
        if (!result) return std::nullopt;
        return PairingExchange::accepted(*result, key, macFingerprint, deviceFingerprint);
    }
};

} // namespace tovi::fixtures
