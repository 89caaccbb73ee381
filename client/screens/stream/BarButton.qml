// A bar button: its symbol and label on a pixel panel, mint while its panel is open.
import QtQuick
import Tovi.Interface
import Tovi.Screens

Item {
    id: button
    property bool open: false
    property string symbol
    property string label
    property string accessibleName
    property real spacing: 4
    signal clicked()

    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.onPressAction: button.clicked()
    activeFocusOnTab: true
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()
    Keys.onSpacePressed: button.clicked()
    ToviFocusRing {}

    ToviPixelPanel {
        anchors.fill: parent
        tone: button.open ? "mint" : "paper"
        unit: 2
        dark: ToviStyle.dark
    }
    Column {
        anchors.centerIn: parent
        spacing: button.spacing
        ToviToolbarIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            symbol: button.symbol
            color: button.open ? StreamPalette.accent : StreamPalette.text
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: button.label
            textFormat: Text.PlainText
            font: ToviStyle.fixedFont(12)
            color: button.open ? StreamPalette.accent : StreamPalette.barLabel
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: button.clicked()
    }
}
