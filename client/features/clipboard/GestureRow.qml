// One three-finger gesture and what the Mac does with it. Only the screen reader acts on it: its
// default action sends the gesture, and a row with two gestures offers them as its increase and
// decrease actions (named in its description).
import QtQuick
import Tovi.Interface
import Tovi.Screens

Item {
    id: row

    required property var entry
    // Sends a gesture by its name.
    required property var perform

    readonly property var glyphs: ({
        "arrow.up": "↑", "arrow.down": "↓", "arrow.left.and.right": "↔",
        "arrow.down.right.and.arrow.up.left": "↘↖", "arrow.up.left.and.arrow.down.right": "↖↘"
    })
    readonly property bool wide: 24 + 10 + gestureWide.implicitWidth + 10 + 8 + 10 + actionWide.implicitWidth + 28 <= width

    width: parent ? parent.width : 0
    implicitHeight: Math.max(44, wide ? gestureWide.implicitHeight : stacked.implicitHeight + 16)
    height: implicitHeight

    Accessible.role: entry.does.length === 1 ? Accessible.Button : Accessible.StaticText
    Accessible.name: entry.gesture + ", " + entry.action
    Accessible.description: entry.does.length === 1 ? "" : entry.does.map(d => d.name).join("、")
    Accessible.onPressAction: if (entry.does.length === 1) row.perform(entry.does[0].gesture)
    Accessible.onIncreaseAction: if (entry.does.length > 1) row.perform(entry.does[0].gesture)
    Accessible.onDecreaseAction: if (entry.does.length > 1) row.perform(entry.does[1].gesture)

    Text {
        id: glyph
        x: 14
        width: 24
        anchors.verticalCenter: row.wide ? parent.verticalCenter : undefined
        y: row.wide ? 0 : 8
        horizontalAlignment: Text.AlignHCenter
        text: row.glyphs[row.entry.symbol] || ""
        font: ToviStyle.font(15)
        color: StreamPalette.muted
        Accessible.ignored: true
    }
    Text {
        id: gestureWide
        visible: row.wide
        x: glyph.x + glyph.width + 10
        anchors.verticalCenter: parent.verticalCenter
        text: row.entry.gesture
        font: ToviStyle.font(16)
        color: StreamPalette.text
        textFormat: Text.PlainText
    }
    Text {
        id: actionWide
        visible: row.wide
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        text: row.entry.action
        font: ToviStyle.font(16)
        color: StreamPalette.muted
        textFormat: Text.PlainText
    }
    Column {
        id: stacked
        visible: !row.wide
        x: glyph.x + glyph.width + 10
        y: 8
        width: row.width - x - 14
        spacing: 2
        Text { width: parent.width; text: row.entry.gesture; font: ToviStyle.font(16); color: StreamPalette.text; wrapMode: Text.Wrap; textFormat: Text.PlainText }
        Text { width: parent.width; text: row.entry.action; font: ToviStyle.font(16); color: StreamPalette.muted; wrapMode: Text.Wrap; textFormat: Text.PlainText }
    }
}
