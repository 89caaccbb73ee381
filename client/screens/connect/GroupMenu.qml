// The device list's filter menu: its label is the filter's title; it picks all Macs, the recent
// ones or one group, and starts making, renaming or removing a group. The lists it shows are
// read from the session each time it opens.
import QtQuick
import QtQuick.Controls as Controls
import Tovi.Interface
import Tovi.Screens

Controls.AbstractButton {
    id: button
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()
    ToviFocusRing {}
    required property var session
    property string filter: "all"
    signal filterChosen(string filter)
    // Opens the name editor: the editor ({kind, group, move, macID}) and its first text.
    signal nameWanted(var editor, string draft)

    objectName: "tovi.groupFilter"
    readonly property string title: { session.groups; return session.filterTitle(filter) }
    implicitWidth: label.implicitWidth + 16
    implicitHeight: 44
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: title
    onClicked: menu.popup(button, button.width - menu.width, button.height)

    Row {
        id: label
        anchors.centerIn: parent
        spacing: 6
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.title
            textFormat: Text.PlainText
            font: ToviStyle.font(16)
            color: ToviStyle.ink(ToviStyle.dark)
        }
        // Three shortening lines in a ring: the filter picture.
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 20; height: 20; radius: 10
            color: "transparent"
            border.width: 1.5
            border.color: ToviStyle.ink(ToviStyle.dark)
            Column {
                anchors.centerIn: parent
                spacing: 2
                Repeater {
                    model: [10, 7, 4]
                    Rectangle {
                        required property int modelData
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: modelData; height: 1.5
                        color: ToviStyle.ink(ToviStyle.dark)
                    }
                }
            }
        }
    }

    property var groups: []
    property var chosenGroup: ({})
    // The picker's options: choosing the shown one again keeps its mark.
    Controls.ButtonGroup { id: options; exclusive: true }
    ToviMenu {
        id: menu
        objectName: "groupMenu"
        onAboutToShow: {
            button.groups = button.session.groups
            button.chosenGroup = button.session.selectedGroup(button.filter)
        }

        // The picker's title.
        Controls.MenuItem {
            enabled: false
            contentItem: Text {
                text: "顯示裝置"
                font: ToviStyle.font(13)
                color: ToviStyle.secondary(ToviStyle.dark)
            }
        }
        Controls.MenuItem {
            objectName: "filter.all"
            text: "所有裝置"; checkable: true; checked: button.filter === "all"
            Controls.ButtonGroup.group: options
            onTriggered: button.filterChosen("all")
        }
        Controls.MenuItem {
            objectName: "filter.recent"
            text: "最近連線"; checkable: true; checked: button.filter === "recent"
            Controls.ButtonGroup.group: options
            onTriggered: button.filterChosen("recent")
        }
        Instantiator {
            model: button.groups
            delegate: ToviMenuItem {
                required property var modelData
                objectName: "filter.group:" + modelData.id
                text: modelData.name
                checkable: true
                checked: button.filter === "group:" + modelData.id
                Controls.ButtonGroup.group: options
                onTriggered: button.filterChosen("group:" + modelData.id)
            }
            onObjectAdded: (index, object) => menu.insertItem(3 + index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
        Controls.MenuSeparator {}
        Controls.MenuItem {
            objectName: "group.new"
            text: "新增群組…"
            onTriggered: button.nameWanted({kind: "group", group: "", move: ""}, "")
        }
        // Only while a group is shown; both act on the group as it was when the menu opened.
        Instantiator {
            model: button.chosenGroup.id !== undefined ? ["rename", "remove"] : []
            delegate: ToviMenuItem {
                required property string modelData
                readonly property var group: button.chosenGroup
                objectName: "group." + modelData
                text: modelData === "rename" ? "重新命名群組…" : "移除群組，保留裝置"
                destructive: modelData === "remove"
                onTriggered: {
                    if (modelData === "rename") {
                        button.nameWanted({kind: "group", group: group.id, move: ""}, group.name)
                    } else {
                        button.filterChosen("all")
                        button.session.removeGroup(group.id)
                    }
                }
            }
            onObjectAdded: (index, object) => menu.addItem(object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
    }
}
