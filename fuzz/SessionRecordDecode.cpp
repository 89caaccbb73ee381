// Peer bytes into every JSON record of the table of kinds, both directions. A decoded record must
// re-encode and decode to itself.
#include <concepts>
#include <cstdint>
#include <vector>

#include "tovi/session/KindRecords.h"
#include "tovi/session/MacMenuRules.h"
#include "tovi/session/OrrelVersion.h"

namespace {

template <typename T>
void roundTrip(const tovi::Json& json) {
    tovi::Wire::Context context;
    T value{};
    if (!tovi::Wire::readValue(json, value, context)) return;
    // JSON carries no NaN, so equality is exact; records without equality compare their encodings.
    const auto again = tovi::Wire::encode(value);
    if (again.empty()) __builtin_trap();
    const auto back = tovi::Wire::decode<T>(again);
    if (!back) __builtin_trap();
    if constexpr (std::equality_comparable<T>) {
        if (!(*back == value)) __builtin_trap();
    } else if (tovi::Wire::encode(*back) != again) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovi;
    const ByteView bytes(data, size);
    (void)OrrelVersion::parse(asText(bytes));
    bool ok = false;
    const Json json = Wire::parse(bytes, ok);
    if (!ok) return 0;
    KindRecords::forEach<KindRecords::FromClient>([&](auto entry) { roundTrip<typename decltype(entry)::type>(json); });
    KindRecords::forEach<KindRecords::FromHost>([&](auto entry) { roundTrip<typename decltype(entry)::type>(json); });
    if (const auto menu = Wire::fromJson<MacMenu>(json)) {
        if (menu->menus) (void)MacMenuRules::menuBarEntries(*menu->menus);
        (void)MacMenuRules::barNote(*menu);
    }
    return 0;
}
