// A files-only connection: the whole window for the file panel, and one button that ends the
// connection. A files-only channel has no chat and no call.
import QtQuick
import QtQuick.Controls as Controls
import Tovi.Interface
import Tovi.Screens

Rectangle {
    id: panel
    required property var session
    color: ToviStyle.canvas(ToviStyle.dark)
    objectName: "filesOnlyPanel"

    Flickable {
        objectName: "filesOnlyScroll"
        anchors.fill: parent
        contentHeight: column.height + 40
        Controls.ScrollIndicator.vertical: Controls.ScrollIndicator {}
        Column {
            id: column
            x: 20
            y: 20
            width: panel.width - 40
            spacing: 20
            ToviButton {
                objectName: "endFiles"
                text: "結束傳檔連線"
                onClicked: panel.session.disconnect()
            }
            FilePanel {
                width: parent.width
                model: panel.session.files
            }
        }
    }
}
