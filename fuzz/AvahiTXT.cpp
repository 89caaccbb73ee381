// A resolved service's TXT record bytes (length-prefixed strings, as they come off the wire),
// parsed by Avahi and read as the browser reads them, then turned into the connect screen's rows
// for one service on the network. Each entry gives back its string byte for byte; a key's value is
// the first entry of that key in any letter case; the rows are made whatever the record holds.
#include <cctype>
#include <cstdint>
#include <string>

#include "AvahiTXT.h"
#include "connect/MacRows.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

bool sameKey(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovi;
    AvahiStringList* list = nullptr;
    static const std::uint8_t none = 0;
    if (avahi_string_list_parse(size > 0 ? data : &none, size, &list) < 0) return 0;
    const auto entries = dnssd::txtEntries(list);
    check(entries.size() == avahi_string_list_length(list));
    std::size_t i = 0;
    for (const AvahiStringList* item = list; item; item = item->next, ++i) {
        const std::string text(reinterpret_cast<const char*>(item->text), item->size);
        const auto& entry = entries[i];
        check(entry.key.find('=') == std::string::npos);
        check(entry.key + (entry.value ? "=" + *entry.value : std::string()) == text);
    }
    avahi_string_list_free(list);

    dnssd::BrowseResult result;
    result.name = "Studio";
    result.type = dnssd::serviceType;
    result.domain = "local";
    result.endpoint = {"192.168.1.20", 7455};
    result.txt = entries;
    for (const auto& entry : entries) {
        const auto value = result.txtValue(entry.key);
        for (const auto& first : entries) {
            if (!sameKey(first.key, entry.key)) continue;
            check(value == first.value);
            break;
        }
    }
    MacRows::Input input;
    input.networkResults = {result};
    input.now = 10;
    const auto rows = MacRows::recompute(input, {});
    check(rows.macs.size() <= 1);
    return 0;
}
