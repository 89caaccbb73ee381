// The device list of the connect screen: the heading, the welcome card for the very first Mac or
// one row per Mac, the status line and the button that pairs another Mac.
import QtQuick
import Tovi.Interface
import Tovi.Screens

Column {
    id: list
    required property var session
    property string filter: "all"
    signal unfold()
    signal nameWanted(string action, string macID)
    spacing: 14
    objectName: "deviceList"

    readonly property var macs: session.macs
    readonly property bool macsEmpty: macs.length === 0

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

    Text {
        objectName: "listHeading"
        text: ConnectRules.listHeading(list.macsEmpty)
        font: ToviStyle.font(20)
        color: ToviStyle.ink(ToviStyle.dark)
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
                spacing: 14
                ToviPixelIcon { width: 36; height: 36; kind: "mac"; color: ToviStyle.ink(ToviStyle.dark) }
                Column {
                    Text { text: "還在找你的 Mac"; font: ToviStyle.font(20); color: ToviStyle.ink(ToviStyle.dark) }
                    Text {
                        text: "請在 Mac 開啟 Tovi，並連上同一個網路。"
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
            visible: text.length > 0
            text: ConnectRules.emptyLine(list.macs.length === 0, list.filter)
            font: ToviStyle.font(16)
            color: ToviStyle.secondary(ToviStyle.dark)
        }
        Repeater {
            model: list.macs
            DeviceRow {
                required property var modelData
                width: list.width
                mac: modelData
                session: list.session
                onChosen: list.session.connectRow(modelData.id)
                onNameWanted: (action, macID) => list.nameWanted(action, macID)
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
}
