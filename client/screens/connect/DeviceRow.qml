// One Mac of the device list: its shown name and how it is reached; a click connects.
import QtQuick
import QtQuick.Controls as Controls
import Tovi.Interface
import Tovi.Screens

Item {
    id: row
    required property var mac
    property var session: null
    signal chosen()
    // The rename sheet, for a nickname ("rename") or a new group to move the Mac into ("newGroup").
    signal nameWanted(string action, string macID)
    implicitHeight: surface.implicitHeight
    objectName: "deviceRow:" + mac.id
    Accessible.role: Accessible.Button
    Accessible.name: mac.name
    activeFocusOnTab: true
    Keys.onReturnPressed: row.chosen()
    Keys.onEnterPressed: row.chosen()
    Keys.onSpacePressed: row.chosen()
    ToviFocusRing {}
    // The menu key opens the row's menu, as a right click does.
    Keys.onMenuPressed: row.openMenu(width / 2, height / 2)

    ToviSurface {
        id: surface
        width: row.width
        tone: "paper"
        Row {
            spacing: 14
            width: parent.width
            ToviPixelIcon {
                width: 36; height: 36
                kind: "mac"
                color: ToviStyle.ink(ToviStyle.dark)
                anchors.verticalCenter: parent.verticalCenter
            }
            Column {
                spacing: 5
                width: parent.width - 36 - 14 - 14 - 24
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    width: parent.width
                    text: row.mac.name
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: ToviStyle.font(20)
                    color: ToviStyle.ink(ToviStyle.dark)
                }
                Text {
                    objectName: "routeLine"
                    text: ConnectRules.routeLine(row.mac.route, row.mac.place === undefined ? "" : row.mac.place)
                    font: ToviStyle.font(14)
                    color: ToviStyle.secondary(ToviStyle.dark)
                }
            }
            Text {
                text: "\u2197"
                font: ToviStyle.font(17)
                color: ToviStyle.ink(ToviStyle.dark)
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: (mouse) => mouse.button === Qt.RightButton ? row.openMenu(mouse.x, mouse.y) : row.chosen()
        onPressAndHold: (mouse) => row.openMenu(mouse.x, mouse.y)
    }

    // The row's menu, built afresh each time it opens in the order of its entries: the group
    // entries go into the "移至群組" submenu where the first of them stands, so a Mac that is not
    // saved (no group entries) gets no submenu at all.
    property var groupMenu: null
    // Opens where the row was pressed, whatever the pointer's own position.
    function openMenu(x, y) {
        if (!row.session) return
        const entries = row.session.menuFor(row.mac.id)
        if (entries.length === 0) return
        // Made at its first opening: a list of many Macs builds no menu it does not show.
        if (!row.menu) row.menu = menuMaker.createObject(row)
        row.fillMenu(row.menu, entries)
        row.menu.popup(row, x, y)
    }
    function fillMenu(menu, entries) {
        // removeItem also disposes of the entry the menu made itself for the submenu, which a
        // script may not destroy. Bounded by the count it starts with: a slot that holds no item
        // yet is taken out by index instead of spinning on it.
        for (let left = menu.count; left > 0 && menu.count > 0; --left) {
            const item = menu.itemAt(0)
            if (item) menu.removeItem(item)
            else menu.takeItem(0)
        }
        if (row.groupMenu) row.groupMenu.destroy()
        row.groupMenu = null
        for (const entry of entries) {
            const item = entryItem.createObject(null, {entry: entry})
            if (!entry.inGroupMenu) {
                menu.addItem(item)
                continue
            }
            if (!row.groupMenu) {
                row.groupMenu = groupMenuMaker.createObject(row)
                menu.addMenu(row.groupMenu)
            }
            row.groupMenu.addItem(item)
        }
    }
    function choose(entry) {
        if (entry.action === "rename" || entry.action === "newGroup") row.nameWanted(entry.action, row.mac.macID)
        else if (entry.action === "forget") {
            if (!row.confirmation) row.confirmation = confirmationMaker.createObject(row)
            row.confirmation.ask(entry.title.substring("忘記 ".length))
        }
        else row.session.menuAction(row.mac.id, entry.action, entry.argument)
    }
    // Forgetting waits for the person's yes.
    property var confirmation: null
    property var menu: null
    Component {
        id: confirmationMaker
        ForgetConfirmation {
            onConfirmed: row.session.menuAction(row.mac.id, "forget", "")
        }
    }
    Component {
        id: menuMaker
        ToviMenu {
            objectName: "deviceMenu"
        }
    }
    Component {
        id: groupMenuMaker
        ToviMenu {
            objectName: "menu.groups"
            title: "移至群組"
        }
    }
    Component {
        id: entryItem
        ToviMenuItem {
            required property var entry
            objectName: "menu." + entry.action + (entry.inGroupMenu && entry.argument ? ":" + entry.argument : "")
            text: (entry.checked ? "\u2713 " : "") + entry.title
            destructive: entry.action === "forget"
            onTriggered: row.choose(entry)
        }
    }
}
