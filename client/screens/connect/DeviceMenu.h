#pragma once

// The entries of one Mac row's context menu, built from the row and its saved record each time it
// opens. A row without a macID has no menu. The route entry is offered only for a saved Mac (a Mac
// that is not saved has nothing to dial by), and the forget entry always names the Mac. Pure.

#include <optional>
#include <string>
#include <vector>

#include "connect/FoundMac.h"
#include "connect/SavedMac.h"
#include "connect/ToviMacGroup.h"

namespace tovi::DeviceMenu {

struct Entry {
    std::string action; // "connect", "connectRemotely", "shortcut", "rename", "group", "newGroup", "files", "wake", "forget"
    std::string title;
    std::string argument; // the group id for "group" ("" for no group)
    bool checked = false;
    bool inGroupMenu = false; // an entry of the "移至群組" submenu
    bool operator==(const Entry&) const = default;
};

// `name` is the Mac's shown name: the saved Mac's, else the row's.
std::vector<Entry> entries(const FoundMac& row, const std::optional<SavedMac>& saved,
                           const std::vector<ToviMacGroup>& groups, const std::string& name);

} // namespace tovi::DeviceMenu
