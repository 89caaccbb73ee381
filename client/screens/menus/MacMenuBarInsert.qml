// Puts the Mac's menus into a window's menu bar, after the program's own, whenever the session's
// top-level menus change or the hub names another session; the menus of a former build go first.
// A choice the Mac refused (or made while its menus were stale) is spoken from here, wherever it
// was made: the bar, the menu button or the tall window's bar.
import QtQuick
import Tovi.Screens

Item {
    id: insert
    required property var bar
    property var menus
    property var inserted: []

    function rebuild() {
        for (const old of insert.inserted) {
            insert.bar.removeMenu(old)
            old.destroy()
        }
        insert.inserted = []
        if (!insert.menus) return
        const names = []
        for (let i = 0; i < insert.bar.count; ++i) {
            const menu = insert.bar.menuAt(i)
            names.push(menu ? menu.objectName : "")
        }
        let at = insert.menus.barPlace(names)
        if (at < 0) return
        const made = []
        for (const row of insert.menus.barMenus) {
            if (row.kind !== "menu") continue
            const menu = menuList.createObject(insert, { element: row, menus: insert.menus })
            insert.bar.insertMenu(at++, menu)
            made.push(menu)
        }
        insert.inserted = made
    }
    property Connections watch: Connections {
        target: insert.menus
        function onTopChanged() { insert.rebuild() }
        function onRefused(line) {
            refusal.text = line
            Announcer.post(refusal, line)
        }
    }
    // The alert a screen reader reads: its name is the last refusal.
    Item {
        id: refusal
        property string text
        objectName: "macMenuRefusal"
        Accessible.role: Accessible.AlertMessage
        Accessible.name: refusal.text
    }
    Component.onCompleted: rebuild()
    property Component menuList: Component { MacMenuList {} }
}
