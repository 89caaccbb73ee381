#pragma once

// The user's named groups of saved Macs, in the order they were created, kept in the
// preferences under "VelnorTovi.deviceGroups" as a JSON array. Which group a saved Mac belongs
// to is the saved Mac's own field; removing a group asks the saved-Mac store to detach its Macs.
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "session/PreferenceStore.h"
#include "tovi/core/Uuid.h"
#include "tovi/core/Wire.h"

namespace tovi {

struct ToviMacGroup {
    Uuid id;
    std::string name;
    static constexpr auto wireFields() {
        return std::tuple{Wire::field("id", &ToviMacGroup::id), Wire::field("name", &ToviMacGroup::name)};
    }
    bool operator==(const ToviMacGroup&) const = default;
};

class DeviceGroups {
public:
    static constexpr std::string_view key = "VelnorTovi.deviceGroups";
    static constexpr std::size_t nameLimit = 64;

    // Loads the stored groups; unreadable data starts empty.
    explicit DeviceGroups(std::shared_ptr<PreferenceStore> store);

    const std::vector<ToviMacGroup>& groups() const { return groups_; }

    // Creates a group (no `editing`) or renames one; nothing when the cleaned name is empty, another
    // group has it (letter case aside) or the renamed group is gone.
    std::optional<ToviMacGroup> saveGroup(const std::string& name, const std::optional<Uuid>& editing);
    void removeGroup(const Uuid& id);

    // Detaches the saved Macs of a removed group and writes the saved Macs back.
    std::function<void(const Uuid&)> detachSavedMacs = [](const Uuid&) {};

private:
    void store();

    std::shared_ptr<PreferenceStore> store_;
    std::vector<ToviMacGroup> groups_;
};

} // namespace tovi
