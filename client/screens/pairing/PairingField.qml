// The single-line field of the pairing forms: a placeholder in the secondary colour, 15-point
// text with even digits, 48 points high on a paper pixel panel. It filters nothing itself.
import QtQuick
import Tovi.Interface
import Tovi.Screens

Item {
    id: field
    property string prompt
    property string label
    property alias text: input.text
    property alias inputFocus: input.activeFocus
    property alias inputFont: input.font
    signal submitted()
    // The person changed the text (typing, pasting, deleting); never a change the owner made.
    signal edited()
    implicitWidth: 320
    implicitHeight: 48
    // Off while a pairing works, and looking it, as the kit's buttons do.
    opacity: enabled ? 1 : 0.45
    Accessible.name: label

    function takeFocus() { input.forceActiveFocus() }

    ToviPixelPanel { anchors.fill: parent; tone: "paper"; unit: 2; dark: ToviStyle.dark }
    ToviFocusRing { focusItem: input; radius: 4 }
    TextInput {
        id: input
        objectName: field.objectName + ".input"
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        verticalAlignment: TextInput.AlignVCenter
        font.pixelSize: 15
        color: ToviStyle.ink(ToviStyle.dark)
        selectByMouse: true
        clip: true
        inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
        activeFocusOnTab: true
        Accessible.name: field.label
        onAccepted: field.submitted()
        onTextEdited: field.edited()
        Text {
            anchors.verticalCenter: parent.verticalCenter
            visible: input.text.length === 0
            text: field.prompt
            textFormat: Text.PlainText
            font: input.font
            color: ToviStyle.secondary(ToviStyle.dark)
        }
    }
}
