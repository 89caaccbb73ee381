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
                    text: ConnectRules.routeLine(row.mac.route)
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

    property var entries: []
    // Opens where the row was pressed, whatever the pointer's own position.
    function openMenu(x, y) {
        if (!row.session) return
        row.entries = row.session.menuFor(row.mac.id)
        if (row.entries.length > 0) menu.popup(row, x, y)
    }
    function choose(entry) {
        if (entry.action === "rename" || entry.action === "newGroup") row.nameWanted(entry.action, row.mac.macID)
        else row.session.menuAction(row.mac.id, entry.action, entry.argument)
    }
    ToviMenu {
        id: menu
        objectName: "deviceMenu"
        Instantiator {
            model: row.entries.filter(e => !e.inGroupMenu && e.action !== "forget")
            delegate: ToviMenuItem {
                required property var modelData
                objectName: "menu." + modelData.action
                text: modelData.title
                onTriggered: row.choose(modelData)
            }
            onObjectAdded: (index, object) => menu.insertItem(index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
        ToviMenu {
            id: groups
            objectName: "menu.groups"
            title: "移至群組"
            enabled: row.entries.some(e => e.inGroupMenu)
            Instantiator {
                model: row.entries.filter(e => e.inGroupMenu)
                delegate: ToviMenuItem {
                    required property var modelData
                    objectName: "menu." + modelData.action + (modelData.argument ? ":" + modelData.argument : "")
                    text: (modelData.checked ? "\u2713 " : "") + modelData.title
                    onTriggered: row.choose(modelData)
                }
                onObjectAdded: (index, object) => groups.insertItem(index, object)
                onObjectRemoved: (index, object) => groups.removeItem(object)
            }
        }
        ToviMenuItem {
            objectName: "menu.forget"
            readonly property var entry: row.entries.find(e => e.action === "forget")
            text: entry ? entry.title : ""
            onTriggered: if (entry) row.choose(entry)
        }
    }
}
