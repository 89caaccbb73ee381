// One row of the Mac's folder: the folder or file glyph, the name over its subtitle, and at the
// end a chevron for a folder or a download arrow for a file. The name is plain text on one line.
import QtQuick
import QtQuick.Templates as T
import Tovi.Interface
import Tovi.Screens

T.Button {
    id: row
    Keys.onReturnPressed: row.clicked()
    Keys.onEnterPressed: row.clicked()
    ToviFocusRing {}
    property bool folder: false
    property string name
    property string subtitle
    // The row that climbs to the folder above.
    property bool upward: false
    width: parent ? parent.width : 0
    height: visible ? 52 : 0
    opacity: enabled ? 1 : 0.45
    Accessible.name: subtitle.length > 0 ? name + "，" + subtitle : name

    background: Rectangle {
        color: row.down ? Qt.alpha(StreamPalette.text, 0.12) : "transparent"
        Rectangle { width: parent.width; height: 1; anchors.bottom: parent.bottom; color: StreamPalette.text; opacity: 0.12 }
    }
    contentItem: Item {
        Text {
            id: climb
            visible: row.upward
            x: 4
            anchors.verticalCenter: parent.verticalCenter
            text: "↖"
            font: ToviStyle.font(18)
            color: StreamPalette.accent
        }
        BrowserGlyph {
            id: glyph
            visible: !row.upward
            x: 4
            anchors.verticalCenter: parent.verticalCenter
            folder: row.folder
            color: row.folder ? StreamPalette.accent : StreamPalette.muted
        }
        Column {
            x: 36
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - x - 36
            spacing: 2
            Text {
                width: parent.width
                text: row.name
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                maximumLineCount: 1
                font: ToviStyle.font(16)
                color: StreamPalette.text
            }
            Text {
                visible: text.length > 0
                width: parent.width
                text: row.subtitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: ToviStyle.font(12)
                color: StreamPalette.muted
            }
        }
        Text {
            visible: !row.upward
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: row.folder ? "›" : "⤓"
            font: ToviStyle.font(row.folder ? 16 : 18)
            color: row.folder ? StreamPalette.muted : StreamPalette.accent
            opacity: row.folder ? 0.6 : 1
        }
    }
}
