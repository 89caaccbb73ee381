#include "screens/connect/DeviceFilter.h"

#include <algorithm>

namespace tovi {

namespace {

constexpr std::string_view groupPrefix = "group:";

const SavedMac* savedWith(const std::vector<SavedMac>& savedMacs, const std::string& macID) {
    const auto found = std::find_if(savedMacs.begin(), savedMacs.end(), [&](const SavedMac& m) { return m.macID == macID; });
    return found == savedMacs.end() ? nullptr : &*found;
}

} // namespace

DeviceFilter DeviceFilter::parse(std::string_view text) {
    if (text == "recent") return {Kind::recent, {}};
    if (text.starts_with(groupPrefix)) {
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
        std::vector<FoundMac> out;
        for (const auto& row : macs) {
            const auto* saved = row.macID ? savedWith(savedMacs, *row.macID) : nullptr;
            if (saved && saved->groupID == filter.group) out.push_back(row);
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
        return a.date != b.date ? a.date > b.date : a.macID > b.macID;
    });
    std::vector<FoundMac> out;
    for (const auto& pair : pairs) {
        const auto row = std::find_if(macs.begin(), macs.end(), [&](const FoundMac& r) { return r.macID == pair.macID; });
        if (row != macs.end()) out.push_back(*row);
    }
    return out;
}

} // namespace tovi
