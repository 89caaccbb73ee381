// The row of special keys of the portrait screens: the caps the model lists, row by row, sharing
// each row's width. A tap goes to the model, which sends the key's events and keeps the latch.
import QtQuick
import Tovi.Interface
import Tovi.Screens

Column {
    id: keys
    required property var model
    readonly property var metrics: model.portrait
    objectName: "keyRow"
    spacing: metrics.keyRowGap

    Repeater {
        model: keys.model.keyRows
        delegate: Row {
            id: row
            required property var modelData
            readonly property int count: modelData.length
            width: keys.width
            height: keys.metrics.capHeight
            spacing: keys.metrics.keyGap
            visible: count > 0

            Repeater {
                model: row.modelData
                delegate: Item {
                    id: cap
                    required property var modelData
                    objectName: "key_" + modelData.label
                    width: (row.width - (row.count - 1) * keys.metrics.keyGap) / Math.max(row.count, 1)
                    height: row.height
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.accessibleName
                    Accessible.onPressAction: keys.model.tapKey(modelData.index)

                    ToviPixelShape {
                        anchors.fill: parent
                        unit: 2
                        color: cap.modelData.open ? StreamPalette.controlOpen : StreamPalette.control
                    }
                    Text {
                        anchors.centerIn: parent
                        visible: cap.modelData.kind === "press" || cap.modelData.kind === "modifier"
                        text: cap.modelData.label
                        textFormat: Text.PlainText
                        font: ToviStyle.fixedFont(14)
                        color: cap.modelData.kind === "modifier" && cap.modelData.open ? StreamPalette.accent
                                                                                       : StreamPalette.text
                    }
                    Text {
                        readonly property var arrows: ({ "chevron.left": "←", "chevron.down": "↓",
                                                         "chevron.up": "↑", "chevron.right": "→" })
                        anchors.centerIn: parent
                        visible: cap.modelData.kind === "arrow"
                        text: arrows[cap.modelData.label] || ""
                        textFormat: Text.PlainText
                        font.pixelSize: 17
                        font.weight: Font.DemiBold
                        color: StreamPalette.text
                    }
                    ToviToolbarIcon {
                        anchors.centerIn: parent
                        visible: cap.modelData.kind === "keyboard" || cap.modelData.kind === "spotlight"
                        symbol: cap.modelData.label
                        color: cap.modelData.kind === "keyboard" && cap.modelData.open ? StreamPalette.accent
                                                                                       : StreamPalette.text
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: keys.model.tapKey(cap.modelData.index)
                    }
                }
            }
        }
    }
}
