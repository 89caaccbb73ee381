// A link of the remote-access guide or the about sheet: the kit's button in a tone, or a plain
// underlined text, opening an outside page through the desktop's handler.
import QtQuick
import QtQuick.Controls as Controls
import Tovi.Interface
import Tovi.Screens

Item {
    id: link
    property string text
    property url target
    // A kit button in this tone; a plain text link when empty.
    property string tone: ""
    property real size: 14
    implicitWidth: tone.length > 0 ? button.implicitWidth : plain.implicitWidth
    implicitHeight: tone.length > 0 ? button.implicitHeight : Math.max(44, plain.implicitHeight)
    Accessible.role: Accessible.Link
    Accessible.name: text

    function open() { LinkOpener.open(link.target) }

    ToviButton {
        id: button
        objectName: link.objectName + ".button"
        visible: link.tone.length > 0
        width: link.width
        text: link.text
        tone: link.tone.length > 0 ? link.tone : "paper"
        onClicked: link.open()
    }
    Controls.AbstractButton {
        id: plain
        Keys.onReturnPressed: plain.clicked()
        Keys.onEnterPressed: plain.clicked()
        ToviFocusRing {}
        visible: link.tone.length === 0
        width: Math.min(link.width > 0 ? link.width : implicitWidth, implicitWidth)
        height: Math.max(44, implicitHeight)
        implicitWidth: words.implicitWidth
        implicitHeight: words.implicitHeight
        contentItem: Text {
            id: words
            text: link.text
            font: ToviStyle.font(link.size)
            verticalAlignment: Text.AlignVCenter
            color: ToviStyle.ink(ToviStyle.dark)
            textFormat: Text.PlainText
            Rectangle {
                width: parent.contentWidth
                height: 1
                y: parent.height / 2 + parent.contentHeight / 2
                color: parent.color
            }
        }
        onClicked: link.open()
    }
}
