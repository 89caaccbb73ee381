#include "AvahiTXT.h"

#include <algorithm>
#include <string>

namespace tovi::dnssd {

std::vector<HomeDoorTXT::TXTEntry> txtEntries(const AvahiStringList* list) {
    std::vector<HomeDoorTXT::TXTEntry> entries;
    for (const AvahiStringList* item = list; item; item = item->next) {
        // The string's own length: a value may hold zero bytes, which C strings would cut short.
        const auto* text = reinterpret_cast<const char*>(item->text);
        const auto* end = text + item->size;
        const auto* equals = std::find(text, end, '=');
        HomeDoorTXT::TXTEntry entry{std::string(text, equals), std::nullopt};
        if (equals != end) entry.value = std::string(equals + 1, end);
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace tovi::dnssd
