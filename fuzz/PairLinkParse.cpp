// Opened or scanned text into the pairing-link parser. An accepted link must build a link text
// that parses back to the same link, with its MacID belonging to its fingerprint.
#include <cstdint>
#include <variant>

#include "tovi/identity/MacID.h"
#include "tovi/pairing/PairLink.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto result = tovi::PairLink::parse(text);
    if (const auto* link = std::get_if<tovi::PairLink>(&result)) {
        if (link->fingerprint.size() != 32 || link->secret.size() != 16 || link->port == 0 ||
            link->addresses.size() > tovi::PairLink::maxAddresses || link->name.empty() ||
            tovi::MacID::make(link->fingerprint) != link->macID) {
            __builtin_trap();
        }
        const auto again = tovi::PairLink::parse(link->url());
        const auto* back = std::get_if<tovi::PairLink>(&again);
        if (!back || !(*back == *link)) __builtin_trap();
    }
    return 0;
}
