// The smallest Qt Quick window: the anchor the program's start is measured against.
import QtQuick

Window {
    width: 1100
    height: 760
    visible: true
    title: "Minimal"
    Text {
        anchors.centerIn: parent
        text: "Velnor Tovi"
        font.pixelSize: 24
    }
}
