#pragma once

// The one registry of which window shows which session's Mac menus, and so whose menus belong in
// the window's menu bar: those of the session shown in the only application window. With two or
// more windows no menu bar carries Mac menus (each window's menu button still does). Holds
// sessions and windows weakly. `rebuilt` asks every menu bar to insert the menus afresh.
// Main thread only.

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tovi {

class MacMenuHub : public QObject {
    Q_OBJECT
public:
    static MacMenuHub& shared();

    // A window shows this session (no window: it is shown nowhere); then a rebuild.
    void session(QObject* client, QObject* window);
    // The session whose menus belong in the menu bar, or null.
    QObject* focus();
    // Asks for a rebuild when `client` is the focused session.
    void rebuildFor(const QObject* client);
    void rebuild() { emit rebuilt(); }

    // The open application windows; by default the visible top-level windows of the program.
    std::function<std::vector<QObject*>()> applicationWindows;

signals:
    void rebuilt();

private:
    MacMenuHub();
    struct Entry {
        QPointer<QObject> client;
        QPointer<QObject> window;
    };
    std::vector<Entry> entries_;
};

// Where the Mac's menus go in a menu bar whose menus carry these identifiers: after the View
// menu, else before the Window menu, else at the end; nothing when the first Mac menu is there.
namespace MacMenuBar {
inline constexpr const char* viewMenu = "view";
inline constexpr const char* windowMenu = "window";
std::optional<std::size_t> place(const std::vector<std::string>& menus, const std::string& first);
} // namespace MacMenuBar

} // namespace tovi
