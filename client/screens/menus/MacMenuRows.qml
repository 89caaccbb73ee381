// A menu filled from a list of mirrored Mac menu elements: separators, rows and menus that fetch
// their own rows when they open. The menu owns what it made (rows under its content item, so
// that they are never collected while shown) and destroys it when it fills anew. In the kit's
// look; the Mac's titles, submenus' among them, are shown as plain text.
import QtQuick
import QtQuick.Controls as Controls
import Tovi.Screens

ToviMenu {
    id: menu
    property var menus
    property var made: []

    function fillWith(rows) {
        // Every row goes with the menu's removal, the row a submenu stands on (which the menu made)
        // among them: a row only taken out would be kept for good. The submenus themselves, made
        // here, go after.
        while (menu.count > 0) menu.removeItem(menu.itemAt(0))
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
