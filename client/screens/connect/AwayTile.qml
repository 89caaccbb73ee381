// The card below the device list that leads to the remote-access guide: one button whose face is
// the whole card, icon and arrow included.
import QtQuick
import QtQuick.Controls as Controls
import Tovi.Interface
import Tovi.Screens

Controls.AbstractButton {
    id: tile
    Keys.onReturnPressed: tile.clicked()
    Keys.onEnterPressed: tile.clicked()
    ToviFocusRing {}
    objectName: "tovi.tailscale"
    implicitHeight: card.implicitHeight
    Accessible.role: Accessible.Button
    Accessible.name: "外出也能接上"

    ToviSurface {
        id: card
        width: tile.width
        tone: "lavender"
        Row {
            width: parent.width
            spacing: 14
            ToviPixelIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 30; height: 30
                kind: "cloud"
                color: ToviStyle.ink(ToviStyle.dark)
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 30 - arrow.width - 2 * parent.spacing
                spacing: 5
                Text {
                    width: parent.width
                    text: "外出也能接上"
                    wrapMode: Text.Wrap
                    font: ToviStyle.font(20)
                    color: ToviStyle.ink(ToviStyle.dark)
                }
                Text {
                    width: parent.width
                    text: "用 Tailscale，四步設定私人連線。"
                    wrapMode: Text.Wrap
                    font: ToviStyle.font(15)
                    color: ToviStyle.secondary(ToviStyle.dark)
                }
            }
            ToviPixelText {
                id: arrow
                anchors.verticalCenter: parent.verticalCenter
                text: "→"
                size: 24
                color: ToviStyle.ink(ToviStyle.dark)
            }
        }
    }
}
