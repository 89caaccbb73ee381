#pragma once

// The places of a saved Mac: the place that last worked first, then the addresses typed while
// pairing, then those the Mac announced, each at its own port or the Mac's remote port, without
// repeats. A Mac on this computer is dialled at the first of them, pinned to the saved key.

#include <vector>

#include "connect/SavedMac.h"
#include "connect/SessionConnection.h"

namespace tovi::SavedMacDial {

std::vector<DialEndpoint> places(const SavedMac& mac);

// A Mac on this very computer: its first place is a loopback address. The store keeps no loopback
// address for the away race, so such a Mac is dialled at that place instead.
bool onThisComputer(const SavedMac& mac);

} // namespace tovi::SavedMacDial
