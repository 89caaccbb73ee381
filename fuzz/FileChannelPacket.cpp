// Peer bytes into the file channel's packet codec and the rules that judge its fields. A decoded
// packet must re-encode and decode to itself.
#include <cstdint>

#include "tovi/ToviFileRules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovi;
    const auto packet = ToviFileChannelPacket::decode(ByteView(data, size));
    if (!packet) return 0;
    const auto again = ToviFileChannelPacket::decode(packet->encoded());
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
