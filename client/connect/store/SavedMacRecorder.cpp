/*
 * Adds a Mac's record to the store's saved list and looks up the name shown for a saved Mac.
 */
#include "connect/store/SavedMacRecorder.h"

#include "connect/SavedMacs.h"

namespace tovi {

void SavedMacRecorder::record(const SavedMac& mac, const std::optional<std::string>& replaces) {
    store_.updateSavedMacs([&](const std::vector<SavedMac>& list) -> std::optional<std::vector<SavedMac>> {
        auto out = SavedMacs::adding(mac, list);
        // Works on the list that already contains `mac`, so the order of these two steps matters.
        if (replaces) out = SavedMacs::replacingNewKey(*replaces, mac.macID, out);
        return out;
    });
}

std::string SavedMacRecorder::displayName(const std::string& macID) const {
    const auto names = SavedMacs::displayNames(store_.savedMacs());
    const auto found = names.find(macID);
    return found == names.end() ? std::string("Mac") : found->second;
}

} // namespace tovi
