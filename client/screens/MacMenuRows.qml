// A menu filled from a list of mirrored Mac menu elements: separators, rows and menus that fetch
// their own rows when they open. The menu owns what it made (rows under its content item, so
// that they are never collected while shown) and destroys it when it fills anew. In the kit's
// look; the Mac's titles, submenus' among them, are shown as plain text.
import QtQuick
import QtQuick.Controls as Controls

ToviMenu {
    id: menu
    property var menus
    property var made: []

    function fillWith(rows) {
        // The rows a submenu stands on belong to the menu; the rest this menu made itself.
        while (menu.count > 0) menu.takeItem(0)
        for (const old of menu.made) old.destroy()
        const made = []
        for (const row of rows) {
            if (row.kind === "separator") {
                const line = separatorType.createObject(menu.contentItem)
                menu.addItem(line)
                made.push(line)
            } else if (row.kind === "menu") {
                const sub = menu.listType().createObject(menu, { element: row, menus: menu.menus })
                menu.addMenu(sub)
                made.push(sub)
            } else {
                const entry = entryType.createObject(menu.contentItem, { element: row, menus: menu.menus })
                menu.addItem(entry)
                made.push(entry)
            }
        }
        menu.made = made
    }

    property Component separatorType: Component { Controls.MenuSeparator {} }
    property Component entryType: Component { MacMenuEntry {} }
    // The fetching menu type, made on first use (it is built on this one).
    property Component fetchingType: null
    function listType() {
        if (!menu.fetchingType) menu.fetchingType = Qt.createComponent("MacMenuList.qml")
        return menu.fetchingType
    }
}
