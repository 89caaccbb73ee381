// The kit's button: its label in the body face over a pixel panel in a tone, with a drop shadow
// that a pressed button sinks into. Compact buttons have a smaller face and padding.
import QtQuick
import Tovi.Interface
import QtQuick.Templates as T

T.Button {
    id: control

    property string tone: "paper"
    property bool compact: false
    property bool dark: ToviStyle.dark
    // No desktop setting says so; a screen may turn the press movement off.
    property bool reduceMotion: false

    readonly property real sink: control.down && !control.reduceMotion ? 2 : 0

    font: ToviStyle.font(compact ? 16 : 18)
    leftPadding: compact ? 12 : 18
    rightPadding: leftPadding
    topPadding: compact ? 8 : 11
    bottomPadding: (compact ? 8 : 11) + 3
    implicitWidth: Math.max(44, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(44 + 3, implicitContentHeight + topPadding + bottomPadding)
    opacity: enabled ? 1 : 0.45
    // Space presses a focused button (the control's own); Return and Enter do the same.
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    ToviFocusRing { radius: 4 }

    contentItem: Text {
        text: control.text
        font: control.font
        color: ToviStyle.ink(control.dark)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        transform: Translate { y: control.sink }
    }

    background: Item {
        implicitWidth: 44
        implicitHeight: 47
        ToviPixelShape {
            objectName: "buttonShadow"
            anchors.fill: parent
            anchors.topMargin: 4
            unit: 2
            color: Qt.alpha(ToviStyle.line(control.dark), 0.5)
        }
        ToviPixelPanel {
            objectName: "buttonPanel"
            width: parent.width
            height: parent.height - 3
            y: control.sink
            tone: control.tone
            unit: 2
            dark: control.dark
        }
    }
}
