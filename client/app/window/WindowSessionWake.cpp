// The connect screen's Wake-on-LAN: the wake menu's saved Macs and waking one, from the menu or
// from a row's context menu.

#include "WindowSession.h"

#include <algorithm>

#include "screens/connect/WakeMenu.h"

namespace tovi {

QVariantList WindowSession::wakeableMacs() const {
    QVariantList out;
    for (const auto& saved : WakeMenu::offlineWakeable(discovery_->macs(), store_.savedMacs())) {
        out.push_back(QVariantMap{{"macID", QString::fromStdString(saved.macID)},
                                  {"title", QString::fromStdString("喚醒 " + commands_.displayName(saved.macID))}});
    }
    return out;
}

void WindowSession::wakeMac(const QString& macID) {
    const auto saved = commands_.savedMac(macID.toStdString());
    if (!saved) return;
    const int count = wake_ ? wake_(saved->macAddresses.value_or(std::vector<std::string>{}), WakeMenu::lanHints(*saved)) : 0;
    setStatus(WakeMenu::statusLine(count, commands_.displayName(saved->macID)));
}

} // namespace tovi
