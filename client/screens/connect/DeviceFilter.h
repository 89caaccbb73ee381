#pragma once

// Which Macs the device list shows: the members of one group, all Macs, or the Macs connected most
// recently; and the values the list derives from it, recomputed from the session's published lists
// on every rebuild. View state only: a filter is never stored. Pure.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "connect/FoundMac.h"
#include "connect/SavedMac.h"
#include "connect/ToviMacGroup.h"
#include "tovi/core/Uuid.h"

namespace tovi {

struct DeviceFilter {
    enum class Kind { group, all, recent };
    Kind kind = Kind::all;
    Uuid group{}; // with Kind::group

    static DeviceFilter ofGroup(const Uuid& id) { return {Kind::group, id}; }
    // The views' form: "all", "recent" or "group:" + the group's id; anything else reads as all.
    static DeviceFilter parse(std::string_view text);
    std::string text() const;
    bool operator==(const DeviceFilter& other) const {
        return kind == other.kind && (kind != Kind::group || group == other.group);
    }
};

// The group the filter names, when it is still in the list.
std::optional<ToviMacGroup> selectedGroup(const DeviceFilter& filter, const std::vector<ToviMacGroup>& groups);
// The menu's label: the group's name, "所有裝置" or "最近連線"; a group gone from the list reads "所有裝置".
std::string filterTitle(const DeviceFilter& filter, const std::vector<ToviMacGroup>& groups);
// The rows the list shows, in its order. A group keeps the rows whose saved Mac carries the group's
// id; recent lists each saved Mac that has a last connection and a row, newest first (equal dates:
// the larger macID first), as its first row.
std::vector<FoundMac> visibleMacs(const DeviceFilter& filter, const std::vector<FoundMac>& macs,
                                  const std::vector<SavedMac>& savedMacs);

} // namespace tovi
