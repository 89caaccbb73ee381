// One Mac of the device list: its shown name and how it is reached; a click connects.
import QtQuick
import Tovi.Interface
import Tovi.Screens

Item {
    id: row
    required property var mac
    signal chosen()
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
    MouseArea { anchors.fill: parent; onClicked: row.chosen() }
}
