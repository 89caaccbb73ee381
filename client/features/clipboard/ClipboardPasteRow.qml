// The panel's paste row: its title and the paste buttons, the buttons under the title when the
// row is too narrow for both on one line.
import QtQuick
import Tovi.Interface
import Tovi.Screens

Item {
    id: row

    required property var sharing
    required property string title

    readonly property bool images: sharing.hostSupportsImages && sharing.hasImages
    readonly property bool wide: titleText.implicitWidth + 8 + buttons.implicitWidth + 28 <= width

    objectName: "clipboardPasteRow"
    width: parent ? parent.width : 0
    implicitHeight: wide ? Math.max(44, buttons.implicitHeight + 12) : titleText.implicitHeight + 8 + buttons.implicitHeight + 16
    height: implicitHeight

    Text {
        id: titleText
        x: 14
        y: row.wide ? (row.height - height) / 2 : 8
        width: row.wide ? implicitWidth : row.width - 28
        text: ToviWords.text(row.title)
        font: ToviStyle.font(17)
        color: StreamPalette.text
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
    Row {
        id: buttons
        spacing: 8
        x: row.wide ? row.width - 14 - implicitWidth : 14
        y: row.wide ? (row.height - implicitHeight) / 2 : titleText.y + titleText.height + 8
        ClipboardPasteButton { sharing: row.sharing }
        ClipboardPasteButton { sharing: row.sharing; picture: true; visible: row.images }
    }
}
