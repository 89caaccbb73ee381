// A menu of mirrored Mac menu elements: separators, rows and menus that fetch their own rows when
// they open. Either filled whole from a list (`fillWith`, a fetched menu) or row by row from a
// list model kept in place by id (`rows`, the top-level menus), whose items exist only while the
// menu is open (`shown`). The menu owns what it made (rows under its content item, so that they
// are never collected while shown) and destroys it when the row goes. In the kit's look; the
// Mac's titles, submenus' among them, are shown as plain text.
import QtQuick
import QtQuick.Controls as Controls
import Tovi.Screens

ToviMenu {
    id: menu
    property var menus
    property var made: []
    // A list model of {key, element} rows, built into the menu while `shown`.
    property var rows: null
    property bool shown: false

    function fillWith(rows) {
        // Every row goes with the menu's removal, the row a submenu stands on (which the menu made)
        // among them: a row only taken out would be kept for good. The submenus themselves, made
        // here, go after.
        while (menu.count > 0) menu.removeItem(menu.itemAt(0))
        for (const old of menu.made) old.destroy()
        const made = []
        for (const row of rows) made.push(menu.insertRow(menu.count, row))
        menu.made = made
    }

    // The item of one element at `index`: made, put in and returned.
    function insertRow(index, row) {
        if (row.kind === "separator") {
            const line = separatorType.createObject(menu.contentItem)
            menu.insertItem(index, line)
            return line
        }
        if (row.kind === "menu") {
            const sub = menu.listType().createObject(menu, { element: row, menus: menu.menus })
            menu.insertMenu(index, sub)
            return sub
        }
        const entry = entryType.createObject(menu.contentItem, { element: row, menus: menu.menus })
        menu.insertItem(index, entry)
        return entry
    }
    // Takes out and destroys an item `insertRow` made; a submenu with the row it stands on.
    function dropRow(made) {
        for (let i = 0; i < menu.count; ++i) {
            const item = menu.itemAt(i)
            if (item === made) {
                menu.takeItem(i)
                break
            }
            if (item && item.subMenu === made) {
                menu.removeItem(item)
                break
            }
        }
        made.destroy()
    }

    property Instantiator kept: Instantiator {
        model: menu.rows
        active: menu.shown && menu.rows !== null
        delegate: QtObject {
            required property var element
            property var made: null
            // In place: the item shows the row's newest element.
            onElementChanged: if (made && made.element !== undefined) made.element = element
        }
        onObjectAdded: (index, slot) => slot.made = menu.insertRow(index, slot.element)
        onObjectRemoved: (index, slot) => {
            if (slot.made) menu.dropRow(slot.made)
            slot.made = null
        }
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
