/*
 * A made-up Mac desktop held in fixed tables: windows, apps, displays and the menus of one app in
 * front. Lookups return pointers or references into these tables, which are built on first use and
 * stay valid until the program ends. The two `answer` functions turn a menu request into a reply
 * from the same tables; a press changes nothing in them.
 */
#include "testhost/HostDesktop.h"

#include <map>

namespace tovi::testhost::HostDesktop {
namespace {

constexpr const char* appName = "Sketchpad";
constexpr const char* appBundle = "app.velnor.testhost.sketchpad";

MacMenuItem item(std::string id, std::string title, std::optional<std::string> key = std::nullopt) {
    MacMenuItem out;
    out.id = std::move(id);
    out.title = std::move(title);
    out.key = std::move(key);
    return out;
}

MacMenuItem separator() {
    MacMenuItem out;
    out.separator = true;
    return out;
}

const std::vector<MacMenuItem>& menuBar() {
    static const std::vector<MacMenuItem> bar = {item("1", appName), item("2", "File"), item("3", "Edit"),
                                                 item("4", "View")};
    return bar;
}

// Keyed by the id of the item that opens the menu: "2" is File in the bar, and "4.2" is the Zoom
// item, whose submenu is fetched under that same id.
const std::map<std::string, std::vector<MacMenuItem>>& menus() {
    static const auto table = [] {
        std::map<std::string, std::vector<MacMenuItem>> m;
        m["1"] = {item("1.1", "About Sketchpad"), separator(), item("1.2", "Quit Sketchpad", "⌘Q")};
        m["2"] = {item("2.1", "New", "⌘N"), item("2.2", "Open…", "⌘O"), separator(), item("2.3", "Close", "⌘W")};
        auto redo = item("3.2", "Redo", "⇧⌘Z");
        redo.enabled = false;
        m["3"] = {item("3.1", "Undo", "⌘Z"), redo, separator(), item("3.3", "Copy", "⌘C"), item("3.4", "Paste", "⌘V")};
        auto toolbar = item("4.1", "Show Toolbar");
        toolbar.mark = "✓";
        auto zoom = item("4.2", "Zoom");
        zoom.submenu = true;
        m["4"] = {toolbar, zoom};
        m["4.2"] = {item("4.2.1", "Zoom In", "⌘+"), item("4.2.2", "Zoom Out", "⌘-")};
        return m;
    }();
    return table;
}

// Searches the contents of the menus but not the bar, so "3.1" is found and "3" is not. Null when
// no item has the id.
const MacMenuItem* findItem(const std::string& id) {
    for (const auto& [menu, items] : menus()) {
        for (const auto& entry : items) {
            if (entry.id == id) return &entry;
        }
    }
    return nullptr;
}

} // namespace

const std::vector<WindowInfo>& windows() {
    // The bundle ids must agree with those in `apps()`. Sketchpad, Ledger and Clock have a window;
    // the other apps there have none.
    static const std::vector<WindowInfo> list = {
        {101, "Untitled Sketch", appName, appBundle, 1024, 768},
        {102, "March Accounts", "Ledger", "app.velnor.testhost.ledger", 900, 600},
        {103, "World Clock", "Clock", "app.velnor.testhost.clock", 400, 400},
    };
    return list;
}

const std::vector<AppInfo>& apps() {
    static const std::vector<AppInfo> list = {
        {appName, appBundle},
        {"Ledger", "app.velnor.testhost.ledger"},
        {"Clock", "app.velnor.testhost.clock"},
        {"Terminal", "app.velnor.testhost.terminal"},
        {"Atlas 10", "app.velnor.testhost.atlas10"},
        {"atlas 2", "app.velnor.testhost.atlas2"},
        {"Books", "app.velnor.testhost.books"},
    };
    return list;
}

const std::vector<ToviDisplay>& displays() {
    static const std::vector<ToviDisplay> list = {{mainDisplay, "Main Display"}, {2, "Side Display"}};
    return list;
}

// Null when no window has the id.
const WindowInfo* window(std::uint32_t id) {
    for (const auto& w : windows()) {
        if (w.id == id) return &w;
    }
    return nullptr;
}

MacMenu answer(const FetchMenu& fetch, std::int64_t version) {
    MacMenu out;
    out.version = version;
    out.app = appName;
    out.bundleID = appBundle;
    // No id asks for the menu bar; with an id the reply holds the items of that one menu.
    if (!fetch.id) {
        out.menus = menuBar(); // a menu-bar message answers by its presence, without `answering`
        return out;
    }
    out.answering = fetch.token;
    out.menu = fetch.title;
    const auto found = menus().find(*fetch.id);
    // An unknown id still gets a reply with its token, but with an empty list, so the asker is not
    // left waiting.
    out.items = found == menus().end() ? std::vector<MacMenuItem>{} : found->second;
    return out;
}

MacMenu answer(const PressMenuItem& press, std::int64_t version) {
    MacMenu out;
    out.version = version;
    out.answering = press.token;
    const auto* entry = press.id ? findItem(*press.id) : nullptr;
    // An item that says nothing about being enabled counts as enabled. Redo ("3.2") fails because
    // it is disabled, and Zoom ("4.2") because it only opens a submenu.
    const bool usable = entry && entry->enabled.value_or(true) && !entry->submenu.value_or(false);
    // The press must come from the menus as they are now: New ("2.1") pressed from version 3 while
    // the version is 4 is refused, though the item is usable.
    out.pressed = press.version == version && usable;
    // An unusable item gets its own note even when the version is old too; "The menus changed." is
    // left for a usable item with an old version.
    if (!*out.pressed) out.note = usable ? "The menus changed." : "That item can’t be chosen.";
    return out;
}

} // namespace tovi::testhost::HostDesktop
