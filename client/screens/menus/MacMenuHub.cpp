/*
 * Pairs each session object with the window that shows it and works out, at the moment of asking,
 * which session owns the menu bar. The answer isn't stored, so listeners to `rebuilt` call `focus`
 * again.
 */
#include "screens/menus/MacMenuHub.h"

#include <QGuiApplication>
#include <QWindow>

#include <algorithm>

namespace tovi {

MacMenuHub& MacMenuHub::shared() {
    static auto* hub = new MacMenuHub; // lives for the whole process
    return *hub;
}

MacMenuHub::MacMenuHub() {
    applicationWindows = [] {
        std::vector<QObject*> out;
        // Dialogs, popups and tool windows have other types and so don't count as a second window.
        for (auto* window : QGuiApplication::topLevelWindows())
            if (window->isVisible() && window->type() == Qt::Window) out.push_back(window);
        return out;
    };
    // A window coming, going or taking the focus changes whose menus the bar shows.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::focusWindowChanged, this, &MacMenuHub::rebuild);
}

void MacMenuHub::session(QObject* client, QObject* window) {
    // Removing the client's former pair first keeps one entry per client when it moves to another
    // window.
    std::erase_if(entries_, [&](const Entry& entry) { return !entry.client || entry.client == client; });
    if (window) {
        entries_.push_back({client, window});
        // A window can show several sessions in turn; the unique connection keeps its end from
        // causing one rebuild for each.
        connect(window, &QObject::destroyed, this, &MacMenuHub::rebuild, Qt::UniqueConnection);
    }
    rebuild();
}

QObject* MacMenuHub::focus() {
    const auto windows = applicationWindows();
    if (windows.size() != 1) return nullptr;
    std::erase_if(entries_, [](const Entry& entry) { return !entry.client || !entry.window; });
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const Entry& entry) { return entry.window == windows.front(); });
    return found == entries_.end() ? nullptr : found->client.data();
}

void MacMenuHub::rebuildFor(const QObject* client) {
    // `focus` may be null too, so a null client has to be ruled out before comparing.
    if (client && focus() == client) rebuild();
}

namespace MacMenuBar {

std::optional<std::size_t> place(const std::vector<std::string>& menus, const std::string& first) {
    // Finding the first Mac menu means the group is already in. Otherwise file, view, window gives
    // 2, and file, window gives 1.
    if (std::find(menus.begin(), menus.end(), first) != menus.end()) return std::nullopt;
    if (auto view = std::find(menus.begin(), menus.end(), viewMenu); view != menus.end())
        return static_cast<std::size_t>(view - menus.begin()) + 1;
    if (auto window = std::find(menus.begin(), menus.end(), windowMenu); window != menus.end())
        return static_cast<std::size_t>(window - menus.begin());
    return menus.size();
}

} // namespace MacMenuBar
} // namespace tovi
