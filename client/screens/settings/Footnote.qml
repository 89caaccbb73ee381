// A note under the block it explains: muted, or orange with a warning sign.
import QtQuick
import Tovi.Interface
import Tovi.Screens

Item {
    id: note
    property string text
    property bool warning: false
    property real topSpace: 6
    width: parent ? parent.width : 0
    visible: text.length > 0
    implicitHeight: visible ? topSpace + label.implicitHeight + 12 : 0
    height: implicitHeight
    Row {
        x: 14
        y: note.topSpace
        width: note.width - 28
        spacing: 6
        Text {
            id: sign
            visible: note.warning
            text: "⚠"
            font: ToviStyle.font(14)
            color: "#FF9500"
            Accessible.ignored: true
        }
        Text {
            id: label
            objectName: "footnoteText"
            width: parent.width - (sign.visible ? sign.width + 6 : 0)
            text: note.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: ToviStyle.font(14)
            color: note.warning ? "#FF9500" : StreamPalette.muted
        }
    }
}
