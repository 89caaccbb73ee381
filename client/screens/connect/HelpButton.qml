// The connect screen header's help button: a "?" on a butter panel, opening the about-and-help sheet.
import QtQuick
import QtQuick.Controls as Controls
import Tovi.Interface
import Tovi.Screens

Controls.AbstractButton {
    id: button
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()
    ToviFocusRing {}
    objectName: "tovi.help"
    implicitWidth: 44
    implicitHeight: 44
    Accessible.role: Accessible.Button
    Accessible.name: "連線說明"

    ToviPixelPanel {
        width: 40
        height: 40
        anchors.centerIn: parent
        tone: "butter"
        unit: 2
        dark: ToviStyle.dark
        ToviPixelText {
            anchors.centerIn: parent
            text: "?"
            size: 24
            color: ToviStyle.ink(ToviStyle.dark)
            Accessible.ignored: true
        }
    }
}
