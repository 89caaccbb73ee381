// The device list of the connect screen: the heading with the filter menu, the welcome card for
// the very first Mac or one row per Mac the filter shows, the status line and the button that
// pairs another Mac.
import QtQuick
import Tovi.Interface
import Tovi.Screens

Column {
    id: list
    required property var session
    property string filter: "all"
    signal unfold()
    signal filterChosen(string filter)
    // Opens the name editor ({kind, group, move, macID}) with its first text.
    signal editName(var editor, string draft)
    spacing: 14
    objectName: "deviceList"

    // No Mac at all: none listed and none saved.
    readonly property bool macsEmpty: session.macCount === 0 && !session.hasSavedMacs
    // The rows the filter shows, changed in place, so an open row menu survives other news; a long
    // list builds its rows a batch at a time.
    // The scrolling view the list lies in: only the rows it can show soon are built.
    property var viewport: null
    MacRowModel {
        id: rows
        objectName: "deviceRows"
        source: list.session
        filter: list.filter
        // Rows are at least 60 high: those down to a screen below the view.
        wanted: list.viewport ? Math.ceil((list.viewport.contentY + 2 * list.viewport.height) / 60) : 1000000
    }

    component StatusLine: Text {
        objectName: "statusLine"
        width: list.width
        visible: ConnectRules.statusShown(list.session.status)
        text: ToviWords.text(list.session.status)
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: ToviStyle.font(16)
        color: ToviStyle.secondary(ToviStyle.dark)
    }

    Item {
        width: list.width
        height: Math.max(heading.implicitHeight, groupMenu.implicitHeight)
        Text {
            id: heading
            objectName: "listHeading"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - groupMenu.width - 12
            text: ConnectRules.listHeading(list.macsEmpty)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: ToviStyle.font(20)
            color: ToviStyle.ink(ToviStyle.dark)
        }
        GroupMenu {
            id: groupMenu
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            session: list.session
            filter: list.filter
            onFilterChosen: (filter) => list.filterChosen(filter)
            onNameWanted: (editor, draft) => list.editName(editor, draft)
        }
    }

    ToviSurface {
        objectName: "welcomeCard"
        visible: ConnectRules.showsWelcome(list.macsEmpty, list.filter)
        width: list.width
        tone: "paper"
        Column {
            width: parent.width
            spacing: 16
            Row {
                width: parent.width
                spacing: 14
                ToviPixelIcon { width: 36; height: 36; kind: "mac"; color: ToviStyle.ink(ToviStyle.dark) }
                // Both lines wrap inside the card, however narrow the window.
                Column {
                    width: parent.width - 36 - parent.spacing
                    Text {
                        width: parent.width
                        text: "還在找你的 Mac"
                        wrapMode: Text.Wrap
                        font: ToviStyle.font(20)
                        color: ToviStyle.ink(ToviStyle.dark)
                    }
                    Text {
                        objectName: "welcomeHint"
                        width: parent.width
                        text: "請在 Mac 開啟 Tovi，並連上同一個網路。"
                        wrapMode: Text.Wrap
                        font: ToviStyle.font(16)
                        color: ToviStyle.secondary(ToviStyle.dark)
                    }
                }
            }
            StatusLine { width: parent.width }
            ToviButton {
                objectName: "tovi.addMac"
                text: "配對 Mac"
                tone: "rose"
                onClicked: list.unfold()
            }
        }
    }

    Column {
        width: list.width
        spacing: 14
        visible: !ConnectRules.showsWelcome(list.macsEmpty, list.filter)
        Text {
            objectName: "emptyLine"
            visible: text.length > 0
            text: ConnectRules.emptyLine(rows.total === 0, list.filter)
            textFormat: Text.PlainText
            font: ToviStyle.font(16)
            color: ToviStyle.secondary(ToviStyle.dark)
        }
        Repeater {
            model: rows
            DeviceRow {
                width: list.width
                session: list.session
                onChosen: list.session.connectRow(mac.id)
                onNameWanted: (action, macID) => action === "rename"
                    ? list.editName({kind: "mac", macID: macID}, list.session.nameDraft(macID))
                    : list.editName({kind: "group", group: "", move: macID}, "")
            }
        }
        StatusLine {}
        ToviButton {
            objectName: "pairAnother"
            text: "配對另一台 Mac"
            tone: "mint"
            onClicked: list.unfold()
        }
    }
    WakeMenuButton { session: list.session }
}
