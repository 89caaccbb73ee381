#pragma once

// The user's named groups of saved Macs, in the order they were created: the name rules of
// creating and renaming, and removal, over the process's saved-Mac store (which keeps them under
// "VelnorTovi.deviceGroups" and tells every window). Which group a saved Mac belongs to is the
// saved Mac's own `groupID`; removing a group detaches its Macs. Main thread only.

#include <optional>
#include <string>
#include <vector>

#include "connect/ToviMacGroup.h"
#include "connect/store/SavedMacStore.h"

namespace tovi {

class DeviceGroups {
public:
    static constexpr std::size_t nameLimit = 64;

    explicit DeviceGroups(SavedMacStore& store) : store_(store) {}

    const std::vector<ToviMacGroup>& groups() const { return store_.deviceGroups(); }

    // Whether a group other than `editing` already has this cleaned name, letter case aside.
    static bool nameTaken(const std::vector<ToviMacGroup>& groups, const std::string& cleaned,
                          const std::optional<Uuid>& editing);

    // Creates a group (no `editing`) or renames one in place; nothing when the cleaned name is
    // empty, another group has it (letter case aside) or the renamed group is gone.
    std::optional<ToviMacGroup> saveGroup(const std::string& name, const std::optional<Uuid>& editing);
    // Removes the group and detaches the saved Macs that pointed to it.
    void removeGroup(const Uuid& id);

private:
    SavedMacStore& store_;
};

} // namespace tovi
