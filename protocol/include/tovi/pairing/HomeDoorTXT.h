#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The one-character TXT entry "p" by which a Mac on the same network says whether it lets
// unpaired devices in.
namespace tovi::HomeDoorTXT {

inline constexpr std::string_view key = "p";

enum class Door { plain, pairingRequired, open };

// From TXT entries as text pairs: the value under "p", else under "P"; none is plain, "0" is
// open, anything else (the empty text too) requires pairing.
Door door(const std::map<std::string, std::string>& entries);

// One entry of a raw TXT record: a key, and a value unless the entry had no "=".
struct TXTEntry {
    std::string key;
    std::optional<std::string> value;
};

// From a raw TXT record: the first entry whose key is "p" in any letter case, as DNS-SD lookups
// match keys; a value-less entry requires pairing.
Door door(std::span<const TXTEntry> record);

} // namespace tovi::HomeDoorTXT
