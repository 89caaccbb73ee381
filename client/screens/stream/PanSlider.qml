// One slider of the picture's pan bar: 0 at the leading (or top) edge, 1 at the far one.
import QtQuick
import Tovi.Interface
import Tovi.Screens

Item {
    id: slider
    property string symbol
    property string label
    property real value: 0
    signal moved(real to)
    height: 36
    Accessible.role: Accessible.Slider
    Accessible.name: label

    ToviToolbarIcon {
        id: icon
        anchors.verticalCenter: parent.verticalCenter
        symbol: slider.symbol
        color: StreamPalette.muted
    }
    Item {
        id: track
        anchors.left: icon.right
        anchors.leftMargin: 6
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        height: 20
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            height: 4
            color: Qt.rgba(StreamPalette.barLabel.r, StreamPalette.barLabel.g, StreamPalette.barLabel.b, 0.35)
        }
        Rectangle {
            x: slider.value * (track.width - width)
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            radius: 8
            color: StreamPalette.accent
        }
        MouseArea {
            anchors.fill: parent
            function follow(x) { slider.moved(Math.max(0, Math.min(1, (x - 8) / Math.max(1, track.width - 16)))) }
            onPressed: (mouse) => follow(mouse.x)
            onPositionChanged: (mouse) => follow(mouse.x)
        }
    }
}
