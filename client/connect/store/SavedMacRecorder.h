#pragma once

// The process's saved-Mac store as the pairing flows' recorder: each new pairing is added by the
// list's rules and written at once. Main thread.

#include "connect/PairingRecorder.h"
#include "connect/store/SavedMacStore.h"

namespace tovi {

class SavedMacRecorder final : public PairingRecorder {
public:
    explicit SavedMacRecorder(SavedMacStore& store) : store_(store) {}
    void record(const SavedMac& mac, const std::optional<std::string>& replaces) override;
    std::string displayName(const std::string& macID) const override;

private:
    SavedMacStore& store_;
};

} // namespace tovi
