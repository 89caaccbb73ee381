// The header's help button: a "?" on a butter panel; it asks the screen to open its about-and-help
// sheet.
import QtQuick
import Tovi.Interface

Item {
    id: button
    objectName: "helpButton"
    signal clicked()
    // The panel is 40 × 40; the tappable area is at least 44 × 44.
    implicitWidth: 44
    implicitHeight: 44
    Accessible.role: Accessible.Button
    Accessible.name: "連線說明"
    Accessible.onPressAction: button.clicked()

    ToviPixelPanel {
        anchors.centerIn: parent
        width: 40
        height: 40
        unit: 2
        tone: "butter"
        dark: ToviStyle.dark
    }
    ToviPixelText {
        anchors.centerIn: parent
        text: "?"
        size: 24
        color: ToviStyle.ink(ToviStyle.dark)
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
