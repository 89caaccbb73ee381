#pragma once

// Waking saved Macs from the connect screen: which saved Macs the wake menu offers (not listed
// now, hardware addresses known), the hints for directed broadcasts (the hosts of a saved Mac's
// LAN addresses, saved then typed), and the status line of the outcome. Pure.

#include <string>
#include <vector>

#include "connect/FoundMac.h"
#include "connect/SavedMac.h"

namespace tovi::WakeMenu {

// In the order of `saved`: every saved Mac whose macID no row found on the network or nearby
// carries and whose hardware-address list is present and not empty. An away row is made from the
// saved record itself for every saved Mac not found at home, so it does not count as found: a
// sleeping Mac always has one.
std::vector<SavedMac> offlineWakeable(const std::vector<FoundMac>& rows, const std::vector<SavedMac>& saved);

// Whether a saved Mac can be woken at all: it has at least one hardware address.
bool wakeable(const SavedMac& saved);

// The hosts of the saved Mac's addresses, then its typed ones, whose kind is exactly "lan", in
// order, duplicates kept.
std::vector<std::string> lanHints(const SavedMac& saved);

// The status line after sending `count` datagrams for the Mac shown as `name`.
std::string statusLine(int count, const std::string& name);

} // namespace tovi::WakeMenu
