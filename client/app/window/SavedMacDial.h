#pragma once

// The places of a saved Mac: the place that last worked first, then the addresses typed while
// pairing, then those the Mac announced, each at its own port or the Mac's remote port, without
// repeats. A Mac on this computer is dialled at the first of them, pinned to the saved key.

#include <vector>

#include "connect/RemoteDialPolicy.h"
#include "connect/SavedMac.h"
#include "connect/SessionConnection.h"

namespace tovi::SavedMacDial {

std::vector<DialEndpoint> places(const SavedMac& mac);

// A Mac on this very computer: its first place is a loopback address. The store keeps no loopback
// address for the away race, so such a Mac is dialled at that place instead.
bool onThisComputer(const SavedMac& mac);

// Where a saved Mac listed for dialling away stands as its row tells it: on this computer, on one
// of this device's own IPv4 networks (a place of it lies there), or away from home.
enum class Place { thisComputer, sameNetwork, away };
Place place(const SavedMac& mac, const std::vector<RemoteDialPolicy::IPv4Network>& ownNetworks);
// "thisComputer", "sameNetwork" or "away", as the screens name it.
const char* placeName(Place place);

} // namespace tovi::SavedMacDial
