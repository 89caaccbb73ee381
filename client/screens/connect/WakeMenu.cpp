/*
 * Picks the saved Macs that can be offered for waking, gathers broadcast hints for one of them and
 * words the outcome, keeping no state between calls.
 */
#include "screens/connect/WakeMenu.h"

#include <algorithm>
#include <unordered_set>

namespace tovi::WakeMenu {

bool wakeable(const SavedMac& saved) { return saved.macAddresses && !saved.macAddresses->empty(); }

std::vector<SavedMac> offlineWakeable(const std::vector<FoundMac>& rows, const std::vector<SavedMac>& saved) {
    std::unordered_set<std::string> listed; // Macs listed at home, looked up once each
    // With Mac A listed at home and Mac B only as a remote row, just A enters the set, so B stays
    // on offer.
    for (const auto& row : rows)
        if (row.route != FoundMac::Route::remote && row.macID) listed.insert(*row.macID);
    std::vector<SavedMac> out;
    for (const auto& mac : saved)
        if (wakeable(mac) && !listed.contains(mac.macID)) out.push_back(mac);
    return out;
}

std::vector<std::string> lanHints(const SavedMac& saved) {
    std::vector<std::string> hints;
    const auto take = [&](const std::vector<MacAddress>& list) {
        for (const auto& address : list)
            if (address.kind == MacAddress::lan) hints.push_back(address.host);
    };
    take(saved.addresses);
    // A record without typed addresses adds nothing here.
    if (saved.typedAddresses) take(*saved.typedAddresses);
    return hints;
}

std::string statusLine(int count, const std::string& name) {
    // Zero and negative counts both read as failure.
    if (count > 0) return "已送出區域網路喚醒封包給 " + name + "（僅同區域網路有效）。";
    return "無法送出喚醒封包給 " + name + "。";
}

} // namespace tovi::WakeMenu
