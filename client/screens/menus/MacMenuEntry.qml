// One row of a mirrored Mac menu: an item that is pressed on the Mac, a note, or a disabled row.
// The Mac's title is drawn as plain text; the control's own text carries it with "&" doubled,
// so that no character of it becomes a mnemonic. Items show their key beside the title, notes
// their detail below it.
import QtQuick
import QtQuick.Controls as Controls
import Tovi.Screens

Controls.MenuItem {
    id: entry
    required property var element
    property var menus
    readonly property bool note: element.kind === "note"
    readonly property string subtitle: element.subtitle === undefined || element.subtitle === null ? "" : element.subtitle
    objectName: "macMenuEntry:" + element.title
    text: element.text
    enabled: element.enabled
    onTriggered: if (element.kind === "action" && menus) menus.press(element)

    contentItem: Item {
        implicitWidth: 22 + title.implicitWidth + (entry.note ? 0 : (entry.subtitle.length > 0 ? 28 + side.implicitWidth : 0))
        implicitHeight: entry.note && entry.subtitle.length > 0 ? title.implicitHeight + below.implicitHeight + 2
                                                                  : title.implicitHeight
        Text {
            width: 18
            text: entry.element.mark === "on" ? "✓" : entry.element.mark === "mixed" ? "–" : ""
            textFormat: Text.PlainText
            font: entry.font
            color: entry.palette.windowText
            opacity: entry.enabled ? 1 : 0.5
        }
        Text {
            id: title
            x: 22
            width: Math.min(implicitWidth, parent.width - x - (side.visible ? side.implicitWidth + 28 : 0))
            text: entry.element.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: entry.font
            color: entry.palette.windowText
            opacity: entry.enabled ? 1 : 0.5
        }
        Text {
            id: side
            visible: !entry.note && entry.subtitle.length > 0
            anchors.right: parent.right
            text: entry.subtitle
            textFormat: Text.PlainText
            font: entry.font
            color: entry.palette.windowText
            opacity: 0.5
        }
        Text {
            id: below
            visible: entry.note && entry.subtitle.length > 0
            x: 22
            y: title.implicitHeight + 2
            width: parent.width - x
            text: entry.subtitle
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: Math.round(entry.font.pixelSize * 0.85)
            font.family: entry.font.family
            color: entry.palette.windowText
            opacity: 0.5
        }
    }
}
