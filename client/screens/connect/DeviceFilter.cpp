/*
 * Converts the device list's filter to and from its text form and derives the chosen group, the
 * title and the rows from it. The functions keep no state, so a group deleted since the filter was
 * set is simply not found: its title falls back to the one for all devices, while its rows are
 * still matched by the saved Macs' group ids.
 */
#include "screens/connect/DeviceFilter.h"

#include <algorithm>
#include <unordered_map>

namespace tovi {

namespace {

constexpr std::string_view groupPrefix = "group:";

} // namespace

DeviceFilter DeviceFilter::parse(std::string_view text) {
    if (text == "recent") return {Kind::recent, {}};
    if (text.starts_with(groupPrefix)) {
        // A group id that does not parse falls out of both ifs to the default filter, so "group:"
        // alone or with a broken id shows all Macs.
        if (const auto id = Uuid::parse(text.substr(groupPrefix.size()))) return ofGroup(*id);
    }
    return {};
}

std::string DeviceFilter::text() const {
    switch (kind) {
    case Kind::group: return std::string(groupPrefix) + group.string();
    case Kind::recent: return "recent";
    case Kind::all: break;
    }
    return "all";
}

std::optional<ToviMacGroup> selectedGroup(const DeviceFilter& filter, const std::vector<ToviMacGroup>& groups) {
    if (filter.kind != DeviceFilter::Kind::group) return std::nullopt;
    const auto found = std::find_if(groups.begin(), groups.end(), [&](const ToviMacGroup& g) { return g.id == filter.group; });
    return found == groups.end() ? std::nullopt : std::optional(*found);
}

std::string filterTitle(const DeviceFilter& filter, const std::vector<ToviMacGroup>& groups) {
    if (filter.kind == DeviceFilter::Kind::recent) return "最近連線";
    if (const auto group = selectedGroup(filter, groups)) return group->name;
    return "所有裝置";
}

std::vector<FoundMac> visibleMacs(const DeviceFilter& filter, const std::vector<FoundMac>& macs,
                                  const std::vector<SavedMac>& savedMacs) {
    switch (filter.kind) {
    case DeviceFilter::Kind::all: return macs;
    case DeviceFilter::Kind::group: {
        // The first record of each macID, looked up once each: the lists may be long.
        std::unordered_map<std::string, const SavedMac*> byID;
        for (const auto& saved : savedMacs) byID.try_emplace(saved.macID, &saved);
        std::vector<FoundMac> out;
        for (const auto& row : macs) {
            // A row without a macID cannot belong to a saved Mac, so it takes the end iterator and
            // is left out.
            const auto found = row.macID ? byID.find(*row.macID) : byID.end();
            if (found != byID.end() && found->second->groupID == filter.group) out.push_back(row);
        }
        return out;
    }
    case DeviceFilter::Kind::recent: break;
    }
    struct Pair {
        std::string macID;
        double date;
    };
    std::vector<Pair> pairs;
    for (const auto& saved : savedMacs) {
        if (saved.lastConnectedAt) pairs.push_back({saved.macID, *saved.lastConnectedAt});
    }
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
        // The macID settles equal dates so that the order does not depend on the saved list's:
        // dates 5, 9, 9 for "a", "b", "c" give "c", "b", "a".
        return a.date != b.date ? a.date > b.date : a.macID > b.macID;
    });
    std::unordered_map<std::string, const FoundMac*> firstRow;
    for (const auto& row : macs)
        if (row.macID) firstRow.try_emplace(*row.macID, &row);
    std::vector<FoundMac> out;
    for (const auto& pair : pairs)
        if (const auto row = firstRow.find(pair.macID); row != firstRow.end()) out.push_back(*row->second);
    return out;
}

} // namespace tovi
