// Puts the Mac's menus into a window's menu bar, after the program's own, while the hub names
// this window's session, and keeps them in place by id: a renamed menu keeps its object, a new
// one is put in at its place, one that went is taken out.
// A choice the Mac refused (or made while its menus were stale) is spoken from here, wherever it
// was made: the bar, the menu button or the tall window's bar.
import QtQuick
import Tovi.Screens

Item {
    id: insert
    required property var bar
    property var menus
    // The Mac's menus in the bar, in order.
    property var inserted: []

    // Where the Mac's first menu stands in the bar, or goes among the program's own menus.
    function base() {
        if (insert.inserted.length > 0) {
            for (let i = 0; i < insert.bar.count; ++i)
                if (insert.bar.menuAt(i) === insert.inserted[0]) return i
        }
        const names = []
        for (let i = 0; i < insert.bar.count; ++i) {
            const menu = insert.bar.menuAt(i)
            names.push(menu ? menu.objectName : "")
        }
        return insert.menus ? insert.menus.barPlace(names) : -1
    }
    function add(index, row) {
        // Next to the Mac's menus already there; the first one where the program's menus leave room.
        const first = insert.base()
        if (first < 0 || row.kind !== "menu") return null
        const at = insert.inserted.length > 0 ? first + index : first
        const menu = menuList.createObject(insert, { element: row, menus: insert.menus })
        insert.bar.insertMenu(at, menu)
        const made = insert.inserted.slice()
        made.splice(index, 0, menu)
        insert.inserted = made
        return menu
    }
    function drop(menu) {
        insert.inserted = insert.inserted.filter(other => other !== menu)
        insert.bar.removeMenu(menu)
        menu.destroy()
    }

    property Instantiator kept: Instantiator {
        model: insert.menus ? insert.menus.barRows : null
        delegate: QtObject {
            required property var element
            property var made: null
            onElementChanged: if (made) made.element = element
        }
        onObjectAdded: (index, slot) => slot.made = insert.add(index, slot.element)
        onObjectRemoved: (index, slot) => {
            if (slot.made) insert.drop(slot.made)
            slot.made = null
        }
    }
    property Connections watch: Connections {
        target: insert.menus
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
    property Component menuList: Component { MacMenuList {} }
}
