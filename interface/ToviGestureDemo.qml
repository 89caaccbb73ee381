// Three looping tiles of touch gestures (tap, press and hold, drag), each a finger on a touch
// surface over a caption. Decoration only: hidden from screen readers, taking no input, and still
// (every drawing at its rest phase) when the desktop asks for reduced motion. Always drawn in the
// light scheme's colours.
import QtQuick
import Tovi.Interface

Row {
    id: demo
    property bool reduceMotion: ToviStyle.reduceMotion
    spacing: 8
    Accessible.ignored: true
    enabled: false

    Repeater {
        model: [
            { caption: "點一下", tone: "mint", kind: 0 },
            { caption: "按住", tone: "rose", kind: 1 },
            { caption: "拖曳", tone: "butter", kind: 2 }
        ]
        delegate: Item {
            id: tile
            objectName: "gestureTile" + modelData.kind
            required property var modelData
            readonly property int kind: modelData.kind
            readonly property bool drag: kind === 2
            readonly property color ink: ToviStyle.ink(false)
            // 0 at rest, 1 pressed (or at the end of the drag).
            property real phase: 0
            width: (demo.width - 2 * demo.spacing) / 3
            height: parent ? parent.height : 0

            ToviPixelShape {
                anchors.fill: parent
                unit: 2
                insetAmount: 0
                color: ToviStyle.tone(tile.modelData.tone, false)
            }
            Column {
                anchors.centerIn: parent
                spacing: 5
                Item {
                    width: tile.width
                    height: 40
                    Rectangle {
                        anchors.centerIn: parent
                        width: 38
                        height: 28
                        color: "transparent"
                        border.width: 1
                        border.color: Qt.alpha(tile.ink, 0.4)
                    }
                    Rectangle {
                        objectName: "touchPoint"
                        width: 15
                        height: 15
                        radius: 7.5
                        x: (parent.width - width) / 2
                        y: (parent.height - height) / 2 + (tile.drag ? -5 + 10 * tile.phase : -5)
                        color: Qt.alpha(tile.ink, 0.12 + 0.2 * tile.phase)
                    }
                    Text {
                        objectName: "hand"
                        text: "\u261D"
                        font.family: "DejaVu Sans"
                        font.pixelSize: 26
                        color: tile.ink
                        x: (parent.width - width) / 2 + 9
                        y: (parent.height - height) / 2 + (tile.drag ? 1 + 10 * tile.phase : 8 - 3 * tile.phase)
                    }
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: tile.modelData.caption
                    font: ToviStyle.font(14)
                    color: tile.ink
                    textFormat: Text.PlainText
                }
            }
            // 0, 1, 1, 0 and round again; 0.6 s a step for the hold, 0.4 s for the others.
            SequentialAnimation on phase {
                id: loop
                running: !demo.reduceMotion && demo.visible
                loops: Animation.Infinite
                readonly property int step: tile.kind === 1 ? 600 : 400
                NumberAnimation { from: 0; to: 1; duration: loop.step; easing.type: Easing.InOutQuad }
                PauseAnimation { duration: loop.step }
                NumberAnimation { from: 1; to: 0; duration: loop.step; easing.type: Easing.InOutQuad }
                PauseAnimation { duration: loop.step }
                onRunningChanged: if (!running) tile.phase = 0
            }
        }
    }
}
