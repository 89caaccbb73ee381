#pragma once

// Where the pairing flows put a Mac whose pairing was proven: the saved-Mac list, kept by the
// session object or the process's store. Main thread.

#include <optional>
#include <string>

#include "SavedMac.h"

namespace tovi {

class PairingRecorder {
public:
    virtual ~PairingRecorder() = default;
    // Adds the record by the list's rules (SavedMacs::adding: a Mac already saved keeps its group,
    // nickname and home TLS); `replaces` names a record marked as having a new key that this one
    // succeeds (SavedMacs::replacingNewKey).
    virtual void record(const SavedMac& mac, const std::optional<std::string>& replaces) = 0;
    // The name the list shows for a saved Mac.
    virtual std::string displayName(const std::string& macID) const = 0;
};

} // namespace tovi
