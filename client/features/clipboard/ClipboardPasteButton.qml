// The user's paste of the device clipboard to the Mac: the only control that reads the clipboard
// for sending. `picture` pastes the clipboard's picture, otherwise its text. Square, in the
// stream screen's accent, its title and icon drawn here (this desktop has no system paste button).
import QtQuick
import QtQuick.Templates as T
import Tovi.Interface
import Tovi.Screens

T.Button {
    id: button
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()
    ToviFocusRing {}

    required property var sharing
    property bool picture: false

    objectName: picture ? "clipboardImagePaste" : "clipboardPaste"
    text: picture ? "貼上圖片" : "貼上"
    font: ToviStyle.font(16)
    leftPadding: 10
    rightPadding: 12
    topPadding: 6
    bottomPadding: 6
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(32, implicitContentHeight + topPadding + bottomPadding)
    Accessible.name: text
    Accessible.description: picture ? "" : ToviWords.text(sharing.pasteHint)

    // The call is made on the next turn of the event loop, outside the press's handling.
    onClicked: Qt.callLater(() => button.picture ? button.sharing.pasteImage() : button.sharing.pasteText())

    contentItem: Row {
        spacing: 6
        ClipboardGlyph {
            anchors.verticalCenter: parent.verticalCenter
            width: 14
            height: 16
            color: StreamPalette.panel
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            font: button.font
            color: StreamPalette.panel
            textFormat: Text.PlainText
        }
    }
    background: Rectangle {
        radius: 0
        color: StreamPalette.accent
        opacity: button.down ? 0.75 : 1
    }
}
