// The statistics line in the picture's top-leading corner, on a dark rounded plate; the Mac's
// picture under it still takes every click.
import QtQuick
import Tovi.Interface
import Tovi.Screens

Rectangle {
    property alias text: label.text
    objectName: "connectionStats"
    x: 8
    y: 8
    width: label.implicitWidth + 16
    height: label.implicitHeight + 8
    radius: 6
    color: Qt.rgba(0, 0, 0, 0.75)
    Accessible.role: Accessible.StaticText
    Accessible.name: label.text
    Text {
        id: label
        anchors.centerIn: parent
        textFormat: Text.PlainText
        // The pixel face: its digits all have one width, so the line does not shimmer each second.
        font: ToviStyle.pixelFont(12)
        color: "white"
    }
}
