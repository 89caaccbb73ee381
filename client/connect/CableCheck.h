#pragma once

// Whether an established connection runs over the cable straight to the Mac: its remote address
// must be IPv6 link-local, scoped to a wired interface of this device that carries only
// link-local addresses. The answer comes with the one line that says why.

#include <vector>

#include "DiscoveryPolicy.h"
#include "PairingFlows.h"
#include "SessionConnection.h"
#include "tovi/net/InterfaceCatalog.h"

namespace tovi {

// From the connection's remote endpoint and this device's addresses as `own` lists them.
DiscoveryPolicy::CableCheck cableCheck(const SessionConnection& connection,
                                       const std::vector<net::InterfaceAddress>& own);
// Whether the connection could run over the cable at all: its remote address is IPv6 link-local.
// Only then is the check's line worth telling a person who looks at the log.
bool cableCandidate(const SessionConnection& connection);
// The same with the addresses as they are now, plus whether that link is USB or Thunderbolt
// hardware (what a pairing ask needs before it trusts the cable).
CableAnswer cableAnswer(const SessionConnection& connection);

} // namespace tovi
