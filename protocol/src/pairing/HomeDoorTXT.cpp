/*
 * Reads the door state from the "p" entry of a TXT record: no entry means plain, "0" means open,
 * and anything else, even a missing value, means pairing is required.
 */
#include "tovi/pairing/HomeDoorTXT.h"

namespace tovi::HomeDoorTXT {

namespace {
Door fromValue(const std::optional<std::string>& value) {
    return value && *value == "0" ? Door::open : Door::pairingRequired;
}
} // namespace

Door door(const std::map<std::string, std::string>& entries) {
    auto found = entries.find("p");
    // Lower case wins when both exist.
    if (found == entries.end()) found = entries.find("P");
    if (found == entries.end()) return Door::plain;
    return fromValue(found->second);
}

Door door(std::span<const TXTEntry> record) {
    for (const auto& entry : record) {
        if (entry.key == "p" || entry.key == "P") return fromValue(entry.value);
    }
    return Door::plain;
}

} // namespace tovi::HomeDoorTXT
