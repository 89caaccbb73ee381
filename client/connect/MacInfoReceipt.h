#pragma once

// The Mac's signed description of itself, received during a session: shown always, trusted only
// when it verifies and was signed by the peer this connection pinned; only then may it bring the
// Mac's saved record up to date, and only forward in issuedAt.

#include <optional>
#include <string>
#include <vector>

#include "SavedMac.h"
#include "tovi/core/Bytes.h"
#include "tovi/pairing/MacInfo.h"
#include "tovi/pairing/SignedMacInfo.h"

namespace tovi::MacInfoReceipt {

struct Checked {
    std::optional<MacInfo> shown;                    // the description, checked or not, for display
    std::optional<SignedMacInfo::Verified> verified; // present only when it names the session's peer
};

// `connectionKey`: the fingerprint of the connection's peer certificate, when there is one.
Checked check(const SignedMacInfo& signedInfo, const std::optional<Bytes>& connectionKey);

struct Applied {
    bool saved = false;                          // a saved record is this Mac's (same macID and pin)
    std::optional<std::vector<SavedMac>> list;   // the updated list; nothing when nothing changes
};

// The saved list after a checked description. A newer description (issuedAt strictly greater)
// sets the name (cleaned, when not empty), the port (1 to 65535), the addresses (filtered, when
// away access is on and some remain), the hardware addresses (when given) and infoIssuedAt; each
// unusable field is skipped alone. `bonjourName` (the connection's Bonjour service, if any) is
// recorded whatever the date.
Applied apply(const SignedMacInfo::Verified& verified, const std::optional<std::string>& bonjourName,
              const std::vector<SavedMac>& list);

} // namespace tovi::MacInfoReceipt
