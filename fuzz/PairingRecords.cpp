// Pairing and parting payloads into their records: every record that decodes must encode and
// decode to itself, and reading a refusal's message must stay within its limit.
#include <cstdint>

#include "tovi/pairing/Goodbye.h"
#include "tovi/pairing/MacInfo.h"
#include "tovi/pairing/PairRequest.h"
#include "tovi/pairing/PairResult.h"
#include "tovi/pairing/PairingExchange.h"

namespace {
template <typename T>
void roundTrip(tovi::ByteView bytes) {
    if (const auto record = tovi::Wire::decode<T>(bytes)) {
        const auto again = tovi::Wire::decode<T>(tovi::Wire::encode(*record));
        if (!again || !(*again == *record)) __builtin_trap();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const tovi::ByteView bytes(data, size);
    roundTrip<tovi::PairRequest>(bytes);
    roundTrip<tovi::Goodbye>(bytes);
    roundTrip<tovi::MacInfo>(bytes);
    roundTrip<tovi::PairResult>(bytes);
    if (const auto result = tovi::Wire::decode<tovi::PairResult>(bytes)) {
        if (const auto message = result->unknownReasonMessage(); message && message->empty()) __builtin_trap();
        const tovi::Bytes fingerprint(32, 1);
        (void)tovi::PairingExchange::accepted(*result, tovi::Bytes(16, 2), fingerprint, fingerprint);
        (void)tovi::PairingExchange::acceptedOverCable(*result, true, fingerprint);
    }
    return 0;
}
