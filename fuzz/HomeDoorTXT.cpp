// Bytes of a raw TXT record (length-prefixed strings, key before the first "=") into the door
// rule, read both as entries and as text pairs. The door is plain exactly when no entry is keyed
// "p" or "P", open only for the value "0", and both readings agree when the keys are unique.
#include <cstdint>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tovi/pairing/HomeDoorTXT.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovi::HomeDoorTXT;
    std::vector<TXTEntry> record;
    std::map<std::string, std::string> pairs;
    bool uniqueKeys = true;
    for (std::size_t at = 0; at < size;) {
        const std::size_t announced = data[at++];
        const std::size_t length = std::min(announced, size - at);
        const std::string text(reinterpret_cast<const char*>(data + at), length);
        at += length;
        const auto equals = text.find('=');
        TXTEntry entry{text.substr(0, equals), std::nullopt};
        if (equals != std::string::npos) entry.value = text.substr(equals + 1);
        uniqueKeys = uniqueKeys && !pairs.contains(entry.key);
        pairs[entry.key] = entry.value.value_or("");
        record.push_back(std::move(entry));
    }

    const TXTEntry* first = nullptr;
    for (const auto& entry : record) {
        if (entry.key == "p" || entry.key == "P") {
            first = &entry;
            break;
        }
    }
    const Door fromRecord = door(record);
    check((fromRecord == Door::plain) == (first == nullptr));
    check((fromRecord == Door::open) == (first && first->value == std::string("0")));

    const Door fromPairs = door(pairs);
    check((fromPairs == Door::plain) == (!pairs.contains("p") && !pairs.contains("P")));
    const bool onlyOneCase = pairs.contains("p") != pairs.contains("P");
    if (uniqueKeys && onlyOneCase && first && first->value) check(fromPairs == fromRecord);
    return 0;
}
