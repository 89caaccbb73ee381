// The "Aa" ruler: a small button showing the reading text scale; a drag that starts on it opens a
// ruler over its neighbours that moves one step (0.25) per `pointsPerStep` between 0.5 and 1.5
// and writes the chosen factor when the finger lifts. A tap opens and closes it without change.
import QtQuick
import Tovi.Interface
import Tovi.Screens

Item {
    id: control
    property var model
    property real pointsPerStep: 44
    readonly property bool open: model.scaleOpen
    readonly property real current: model.textScale === undefined ? 1 : model.textScale
    property real live: 1
    property real startValue: 1
    property real startX: 0
    readonly property real rulerWidth: 4 * pointsPerStep + 60
    readonly property real cx: rulerWidth / 2
    readonly property real cy: height / 2 + 4
    readonly property var steps: [0.5, 0.75, 1.0, 1.25, 1.5]

    z: open ? 1 : 0
    objectName: "textScale"
    // Assistive technology reads the factor as the slider's value, and its words ("N 倍") first
    // in the description, before the hint.
    readonly property real value: current
    readonly property real from: steps[0]
    readonly property real to: steps[steps.length - 1]
    readonly property real stepSize: 0.25
    readonly property string spokenValue: model.scaleLabel(current) + " 倍"
    Accessible.role: Accessible.Slider
    Accessible.name: "文字大小"
    Accessible.description: spokenValue + "。按住並左右拖曳調整文字大小"
    Accessible.onIncreaseAction: control.model.scaleStep(true)
    Accessible.onDecreaseAction: control.model.scaleStep(false)
    // By keyboard: the arrows step the scale, as the assistive actions do.
    activeFocusOnTab: true
    Keys.onUpPressed: control.model.scaleStep(true)
    Keys.onRightPressed: control.model.scaleStep(true)
    Keys.onDownPressed: control.model.scaleStep(false)
    Keys.onLeftPressed: control.model.scaleStep(false)
    ToviFocusRing {}
    onOpenChanged: if (open) live = current
    Component.onDestruction: if (model) model.scaleOpen = false

    Item {
        anchors.fill: parent
        opacity: control.open ? 0 : 1
        ToviPixelPanel { anchors.fill: parent; tone: "paper"; unit: 2; dark: ToviStyle.dark }
        Column {
            anchors.centerIn: parent
            spacing: 2
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Aa"
                textFormat: Text.PlainText
                font: ToviStyle.fixedFont(control.height >= 60 ? 20 : 18)
                color: StreamPalette.text
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: control.model.scaleLabel(control.current) + "×"
                textFormat: Text.PlainText
                font: ToviStyle.fixedFont(12)
                color: StreamPalette.barLabel
            }
        }
    }
    Item {
        id: ruler
        width: control.rulerWidth
        height: control.height
        anchors.centerIn: parent
        opacity: control.open ? 1 : 0
        scale: control.open ? 1 : 0.6
        clip: true
        Behavior on opacity { NumberAnimation { duration: 160; easing.type: Easing.OutQuad } }
        Behavior on scale { NumberAnimation { duration: 160; easing.type: Easing.OutQuad } }
        ToviPixelShape { anchors.fill: parent; unit: 2; color: StreamPalette.controlOpen }
        Rectangle {
            x: control.cx + (0.5 - control.live) * 4 * control.pointsPerStep
            y: control.cy - 1.5
            width: 4 * control.pointsPerStep
            height: 3
            radius: 1.5
            color: Qt.alpha(StreamPalette.barLabel, 0.35)
        }
        Repeater {
            model: control.steps
            delegate: Item {
                Rectangle {
                    x: control.cx + (modelData - control.live) * 4 * control.pointsPerStep - 1
                    y: control.cy - 4.5
                    width: 2
                    height: 9
                    color: Qt.alpha(StreamPalette.barLabel, 0.6)
                }
                Text {
                    x: control.cx + (modelData - control.live) * 4 * control.pointsPerStep - control.pointsPerStep / 2
                    y: control.cy + 9
                    width: control.pointsPerStep
                    horizontalAlignment: Text.AlignHCenter
                    text: control.model.scaleLabel(modelData)
                    textFormat: Text.PlainText
                    font: ToviStyle.font(10)
                    color: modelData === control.live ? StreamPalette.text : StreamPalette.barLabel
                }
            }
        }
        Rectangle {
            x: control.cx - 11
            y: control.cy - 11
            width: 22
            height: 22
            radius: 11
            color: StreamPalette.accent
        }
        Text {
            x: control.cx - 30
            y: Math.max(-1, control.cy - 34)
            width: 60
            horizontalAlignment: Text.AlignHCenter
            text: control.model.scaleLabel(control.live) + "×"
            textFormat: Text.PlainText
            font: ToviStyle.font(13)
            color: StreamPalette.text
        }
    }
    MouseArea {
        anchors.fill: parent
        preventStealing: true
        onPressed: (mouse) => {
            control.startValue = control.current
            control.startX = mouse.x
            control.model.scaleOpen = true
            control.live = control.model.scaleDragged(control.startValue, 0, 0, control.pointsPerStep)
        }
        onPositionChanged: (mouse) => {
            const value = control.model.scaleDragged(control.startValue, control.startX, mouse.x, control.pointsPerStep)
            if (value !== control.live) control.live = value
        }
        onReleased: {
            if (control.live !== control.current) control.model.textScale = control.live
            control.model.scaleOpen = false
        }
        onCanceled: control.model.scaleOpen = false
    }
}
