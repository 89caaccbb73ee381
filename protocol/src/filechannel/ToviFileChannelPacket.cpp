/*
 * Compares batch items by canonically equal names instead of exact bytes, and builds the ready
 * packet that announces support for batches, folders and chat.
 */
#include "tovi/ToviFileChannelPacket.h"

#include "tovi/ToviFileRules.h"

namespace tovi {

bool ToviFileBatchItem::operator==(const ToviFileBatchItem& other) const {
    return id == other.id && size == other.size && isFolder == other.isFolder &&
           ToviFileRules::canonicallyEqual(name, other.name);
}

ToviFileChannelPacket ToviFileChannelPacket::ready() {
    ToviFileChannelPacket packet(Kind::ready);
    packet.supportsBatches = true;
    packet.supportsFolders = true;
    packet.supportsChat = true;
    return packet;
}

} // namespace tovi
