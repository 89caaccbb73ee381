// Host bytes as a `parameterSets` payload into the decoder configuration record. A record, when
// one is made, is well formed: reserved bits set, header values in range, the announced length
// size, and every set in its own array, in order, with nothing after the last.
#include <cstdint>

#include "tovi/core/BigEndian.h"
#include "tovi/core/ParameterSets.h"
#include "video/HevcConfiguration.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovi;
    const auto sets = ParameterSets::decode(ByteView(data, size));
    if (!sets) return 0;
    const auto record = hevcConfigurationRecord(*sets);
    if (!record) return 0;
    const Bytes& r = *record;
    check(r.size() >= 23 && r[0] == 1);
    check((r[16] & 0xfc) == 0xfc && (r[17] & 0xf8) == 0xf8 && (r[18] & 0xf8) == 0xf8);
    check((r[21] >> 6) == 0);                                  // constantFrameRate unknown
    check(((r[21] >> 3) & 0x07) >= 1 && ((r[21] >> 3) & 0x07) <= 7); // temporal layers
    check((r[21] & 0x03) + 1 == sets->nalUnitHeaderLength);
    check(r[22] == sets->sets.size());
    std::size_t at = 23;
    for (const Bytes& set : sets->sets) {
        check(at + 5 <= r.size());
        check(readBigEndian<std::uint16_t>(r, at + 1) == 1);
        check(readBigEndian<std::uint16_t>(r, at + 3) == set.size());
        at += 5;
        check(at + set.size() <= r.size() && std::equal(set.begin(), set.end(), r.begin() + static_cast<std::ptrdiff_t>(at)));
        at += set.size();
    }
    check(at == r.size());
    return 0;
}
