// A resolved service's TXT record as the browser reports it.
#pragma once

#include <vector>

#include <avahi-common/strlst.h>

#include "tovi/pairing/HomeDoorTXT.h"

namespace tovi::dnssd {

// One entry per string, in the list's order: the key is the string's bytes before its first "=",
// the value the bytes after it (absent without "="), every byte kept, also a zero byte.
std::vector<HomeDoorTXT::TXTEntry> txtEntries(const AvahiStringList* list);

} // namespace tovi::dnssd
