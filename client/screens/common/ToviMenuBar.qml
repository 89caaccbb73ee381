// A window's menu bar in the kit's colours and face; each menu's title is shown as written, in
// plain text, whoever named it: the program or the connected Mac.
import QtQuick
import QtQuick.Controls as Controls
import Tovi.Interface
import Tovi.Screens

Controls.MenuBar {
    id: bar
    font: ToviStyle.font(14)
    palette.button: ToviStyle.card(ToviStyle.dark)
    palette.buttonText: ToviStyle.ink(ToviStyle.dark)
    palette.mid: ToviStyle.tone("mint", ToviStyle.dark)
    delegate: Controls.MenuBarItem {
        id: item
        objectName: "menuBarItem:" + (menu ? menu.objectName : "")
        contentItem: Text {
            text: item.menu && item.menu.shownTitle !== undefined ? item.menu.shownTitle : item.text
            textFormat: Text.PlainText
            font: item.font
            color: item.palette.buttonText
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
    }
}
