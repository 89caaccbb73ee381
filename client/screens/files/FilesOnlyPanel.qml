// A files-only connection: the file panel on a card in the middle of the window, as the other
// sheets have it, with the one button that ends the connection at the card's foot. The
// connection carries files and calls.
import QtQuick
import QtQuick.Controls as Controls
import Tovi.Interface
import Tovi.Screens

Rectangle {
    id: panel
    required property var session
    color: ToviStyle.canvas(ToviStyle.dark)
    objectName: "filesOnlyPanel"

    ToviBackdrop { anchors.fill: parent; dark: ToviStyle.dark }

    Flickable {
        objectName: "filesOnlyScroll"
        anchors.fill: parent
        contentHeight: card.height + 56
        boundsBehavior: contentHeight > height ? Flickable.DragAndOvershootBounds : Flickable.StopAtBounds
        clip: true
        Controls.ScrollIndicator.vertical: Controls.ScrollIndicator {}
        ToviSurface {
            id: card
            objectName: "filesOnlyCard"
            y: 28
            x: (panel.width - width) / 2
            width: Math.min(640, panel.width - 40)
            height: column.height + 40
            tone: "paper"
            Column {
                id: column
                width: parent.width
                spacing: 20
                FilePanel {
                    width: parent.width
                    model: panel.session.files
                    carriesCall: true
                }
                ToviButton {
                    objectName: "endFiles"
                    text: "結束傳檔連線"
                    onClicked: panel.session.disconnect()
                }
            }
        }
    }
}
