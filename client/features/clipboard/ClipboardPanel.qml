// The chip's and the note's ground: the bar colour on a pixel shape, a faint white rim and a
// soft shadow below.
import QtQuick
import Tovi.Interface
import Tovi.Screens

Item {
    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 8
        anchors.bottomMargin: -8
        color: Qt.rgba(0, 0, 0, 0.45)
        radius: 12
        opacity: 0.6
    }
    ToviPixelShape {
        anchors.fill: parent
        unit: 2
        color: StreamPalette.bar
        borderColor: Qt.rgba(1, 1, 1, 0.1)
        borderWidth: 1
    }
}
