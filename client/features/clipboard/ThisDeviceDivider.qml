import QtQuick
import Tovi.Screens

Rectangle {
    width: parent ? parent.width - 14 : 0
    x: 14
    height: 1
    color: Qt.rgba(StreamPalette.muted.r, StreamPalette.muted.g, StreamPalette.muted.b, 0.25)
}
