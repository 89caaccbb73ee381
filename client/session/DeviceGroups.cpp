/*
 * Each change goes to the store as an edit function that receives the current list, works on a
 * copy and returns the whole new list, or nothing when the change is refused. Saving tidies the
 * name first and compares it inside that edit, so the check and the change see the same list.
 * Removal makes two edits in turn, first the groups and then the saved Macs.
 */
#include "session/DeviceGroups.h"

#include <algorithm>

#include <QString>

#include "tovi/session/SafeText.h"

namespace tovi {

namespace {

bool sameName(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).toCaseFolded() == QString::fromStdString(b).toCaseFolded();
}

} // namespace

bool DeviceGroups::nameTaken(const std::vector<ToviMacGroup>& groups, const std::string& cleaned,
                             const std::optional<Uuid>& editing) {
    return std::any_of(groups.begin(), groups.end(), [&](const ToviMacGroup& group) {
        // Skipping the edited group lets it change only its letter case, as from "studio" to
        // "Studio".
        return (!editing || group.id != *editing) && sameName(group.name, cleaned);
    });
}

std::optional<ToviMacGroup> DeviceGroups::saveGroup(const std::string& name, const std::optional<Uuid>& editing) {
    const auto clean = SafeText::label(name, nameLimit);
    if (clean.empty()) return std::nullopt;
    // Filled only after the edit has passed its checks, so an empty result means it was refused.
    std::optional<ToviMacGroup> saved;
    store_.updateDeviceGroups([&](const std::vector<ToviMacGroup>& current) -> std::optional<std::vector<ToviMacGroup>> {
        if (nameTaken(current, clean, editing)) return std::nullopt;
        // A rename keeps the group's id, so the `groupID` of its Macs still matches.
        ToviMacGroup group{editing.value_or(Uuid::random()), clean};
        auto groups = current;
        if (!editing) {
            groups.push_back(group);
        } else {
            auto found = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.id == *editing; });
            if (found == groups.end()) return std::nullopt;
            *found = group;
        }
        saved = group;
        return groups;
    });
    return saved;
}

void DeviceGroups::removeGroup(const Uuid& id) {
    store_.updateDeviceGroups([&](const std::vector<ToviMacGroup>& current) {
        auto groups = current;
        std::erase_if(groups, [&](const ToviMacGroup& group) { return group.id == id; });
        return std::optional(groups);
    });
    store_.updateSavedMacs([&](const std::vector<SavedMac>& current) {
        auto macs = current;
        for (auto& mac : macs)
            if (mac.groupID == id) mac.groupID.reset();
        return std::optional(macs);
    });
}

} // namespace tovi
