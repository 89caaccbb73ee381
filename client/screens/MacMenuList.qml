// One mirrored Mac menu. Only its title is known before it opens: each opening asks the Mac for
// its rows afresh and fills the menu when the answer (or a message) comes. Submenus are menus of
// the same kind.
import QtQuick
import QtQuick.Controls as Controls

Controls.Menu {
    id: menu
    required property var element
    property var menus
    property var fill: null
    title: element.text
    objectName: element.identifier ? element.identifier : "macMenu:" + element.title

    onAboutToShow: menu.fill = menu.menus ? menu.menus.open(menu.element) : null
    onFillChanged: fillRows()
    property Connections answered: Connections {
        target: menu.fill
        ignoreUnknownSignals: true
        function onChanged() { menu.fillRows() }
    }

    readonly property var waiting: ({ kind: "disabled", title: "…", text: "…", enabled: false, mark: "off" })
    function fillRows() {
        while (menu.count > 0) {
            const old = menu.takeItem(0)
            if (old) old.destroy()
        }
        const rows = menu.fill && menu.fill.ready ? menu.fill.elements : [menu.waiting]
        for (const row of rows) {
            if (row.kind === "separator") menu.addItem(separator.createObject(null))
            else if (row.kind === "menu") menu.addMenu(submenu.createObject(null, { element: row, menus: menu.menus }))
            else menu.addItem(entry.createObject(null, { element: row, menus: menu.menus }))
        }
    }
    property Component separator: Component { Controls.MenuSeparator {} }
    property Component entry: Component { MacMenuEntry {} }
    property Component submenu: Component { MacMenuList {} }
}
