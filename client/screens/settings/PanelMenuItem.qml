// One entry of a PanelMenu: a button, a switch with a check mark, a destructive entry in red, or
// a line of text (disabled). Titles are shown as plain text. Choosing it closes its menu.
import QtQuick
import QtQuick.Templates as T
import Tovi.Interface
import Tovi.Screens

T.Button {
    id: entry
    Keys.onReturnPressed: entry.clicked()
    Keys.onEnterPressed: entry.clicked()
    ToviFocusRing {}
    // A switch's entry: the check mark shows its state.
    property bool marked: false
    property bool destructive: false
    property var owner: null
    property bool dark: ToviStyle.dark
    signal chosen()
    width: parent ? parent.width : 0
    visible: true
    height: visible ? implicitHeight : 0
    implicitHeight: Math.max(38, label.implicitHeight + 12)
    Accessible.name: text
    Accessible.checked: marked
    onClicked: {
        if (owner) owner.close()
        chosen()
    }
    background: ToviPixelPanel {
        visible: entry.enabled && (entry.hovered || entry.down)
        tone: "sky"
        unit: 1
        dark: entry.dark
    }
    contentItem: Row {
        spacing: 8
        leftPadding: 8
        rightPadding: 8
        Item {
            width: 16
            height: 16
            anchors.verticalCenter: parent.verticalCenter
            ToviPixelIcon { anchors.fill: parent; kind: "check"; visible: entry.marked; color: ToviStyle.ink(entry.dark) }
        }
        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            width: entry.width - 16 - 8 - 16
            text: entry.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: ToviStyle.font(15)
            color: entry.destructive ? (entry.dark ? "#ff8a80" : "#c62f2f") : ToviStyle.ink(entry.dark)
            opacity: entry.enabled ? 1 : 0.7
        }
    }
}
