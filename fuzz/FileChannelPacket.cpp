// Peer bytes into the file channel's packet codec and the rules that judge its fields. A decoded
// packet must re-encode and decode to itself, and the codec's shortcut for long chunks must give
// the general codec's results.
#include <cstdint>

#include "tovi/files/ToviFileRules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovi;
    const ByteView bytes(data, size);
    const auto packet = ToviFileChannelPacket::decode(bytes);
    // The shortcut for long chunks must judge every payload as the general codec does.
    if (packet != Wire::decode<ToviFileChannelPacket>(bytes)) __builtin_trap();
    if (!packet) return 0;
    const auto encoded = packet->encoded();
    if (encoded != Wire::encode(*packet)) __builtin_trap();
    const auto again = ToviFileChannelPacket::decode(encoded);
    if (!again || !(*again == *packet)) __builtin_trap();
    if (packet->name) (void)ToviFileRules::validName(*packet->name);
    if (packet->components) (void)ToviFileRules::validComponents(*packet->components);
    if (packet->items) (void)ToviFileRules::validBatch(*packet->items);
    if (packet->text) {
        const auto line = ToviFileRules::chatLine(*packet->text);
        if (line && (line->empty() || line->size() > packet->text->size())) __builtin_trap();
    }
    return 0;
}
