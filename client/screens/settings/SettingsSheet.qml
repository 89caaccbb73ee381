// A sheet over the window: a title bar with one closing button, its content below.
import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Templates as T
import Tovi.Interface
import Tovi.Screens

T.Popup {
    id: sheet
    property string title
    property string closeText: "完成"
    default property alias content: body.data
    parent: T.Overlay.overlay
    modal: true
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 40 : 480, 560)
    height: Math.min(parent ? parent.height - 60 : 480, 620)
    padding: 14
    closePolicy: T.Popup.CloseOnEscape
    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }
    background: ToviPixelPanel { tone: "paper"; unit: 3; dark: ToviStyle.dark }
    contentItem: Item {
        Item {
            id: bar
            width: parent.width
            height: 44
            Text {
                anchors.centerIn: parent
                text: sheet.title
                font: ToviStyle.font(18)
                color: StreamPalette.text
                Accessible.role: Accessible.Heading
            }
            ToviButton {
                objectName: "sheetClose"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                compact: true
                text: sheet.closeText
                onClicked: sheet.close()
            }
        }
        Item {
            id: body
            anchors.top: bar.bottom
            anchors.topMargin: 10
            width: parent.width
            anchors.bottom: parent.bottom
        }
    }
}
