/*
 * Builds a menu as a flat list in display order; the group entries are marked for the submenu
 * rather than nested. A Mac that is not saved gets only the forget entry, because the rest work on
 * the saved record.
 */
#include "screens/connect/DeviceMenu.h"

namespace tovi::DeviceMenu {

namespace {

Entry item(std::string action, std::string title) { return {std::move(action), std::move(title), {}, false, false}; }

} // namespace

std::vector<Entry> entries(const FoundMac& row, const std::optional<SavedMac>& saved,
                           const std::vector<ToviMacGroup>& groups, const std::string& name) {
    std::vector<Entry> out;
    if (!row.macID) return out;
    if (saved) {
        if (row.route == FoundMac::Route::remote) out.push_back(item("connect", "連線"));
        if (row.route == FoundMac::Route::network) out.push_back(item("connectRemotely", "透過 Tailscale 連線"));
        // An unset flag counts as false, so a shortcut is withheld only from a Mac known to be
        // revoked or to have a new key.
        if (!saved->revoked.value_or(false) && !saved->newKey.value_or(false)) out.push_back(item("shortcut", "在桌面建立捷徑"));
        out.push_back(item("rename", "裝置暱稱…"));
        out.push_back({"group", "未分組", "", false, true});
        for (const auto& group : groups) {
            out.push_back({"group", group.name, group.id.string(), saved->groupID == group.id, true});
        }
        out.push_back({"newGroup", "新增群組…", "", false, true});
        out.push_back(item("files", "僅傳送檔案"));
        if (saved->macAddresses && !saved->macAddresses->empty()) out.push_back(item("wake", "喚醒 Mac (WoL)"));
    }
    out.push_back(item("forget", "忘記 " + name));
    return out;
}

} // namespace tovi::DeviceMenu
