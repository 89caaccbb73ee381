// A confirmation over the window: its title always shown, the message, a destructive button and
// "取消", which does nothing. Either button closes it.
import QtQuick
import QtQuick.Templates as T
import Tovi.Interface
import Tovi.Screens

T.Popup {
    id: dialog
    property string title
    property string message
    property string confirmText
    signal confirmed()
    parent: T.Overlay.overlay
    modal: true
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 40 : 400, 400)
    padding: 18
    // A template popup has no size of its own: without this the card under the words is empty.
    implicitHeight: words.implicitHeight + topPadding + bottomPadding
    closePolicy: T.Popup.CloseOnEscape
    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }
    background: ToviPixelPanel { tone: "paper"; unit: 3; dark: ToviStyle.dark }
    contentItem: Column {
        id: words
        spacing: 14
        Text {
            width: dialog.availableWidth
            text: dialog.title
            wrapMode: Text.Wrap
            font: ToviStyle.font(18)
            color: StreamPalette.text
            Accessible.role: Accessible.Heading
        }
        Text {
            width: dialog.availableWidth
            text: dialog.message
            wrapMode: Text.Wrap
            font: ToviStyle.font(15)
            color: StreamPalette.muted
        }
        Row {
            anchors.right: parent.right
            spacing: 10
            ToviButton {
                objectName: "confirmCancel"
                compact: true
                text: "取消"
                onClicked: dialog.close()
            }
            ToviButton {
                objectName: "confirmAction"
                compact: true
                tone: "rose"
                text: dialog.confirmText
                onClicked: {
                    dialog.close()
                    dialog.confirmed()
                }
            }
        }
    }
}
