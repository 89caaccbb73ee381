// A session in view-only mode: the Mac's picture, which takes no clicks, keys or touches, under a
// header with the tools menu and the button that ends the viewing.
import QtQuick
import QtQuick.Controls as Controls
import Tovi.Interface
import Tovi.Video

Rectangle {
    id: screen
    required property var session
    color: "black"
    objectName: "viewOnlyScreen"

    Item {
        id: header
        x: 12
        y: 8
        width: screen.width - 24
        height: 48
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "\u{1F441} 僅觀看"
            font: ToviStyle.font(17)
            color: "white"
        }
        Row {
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12
        ToviButton {
            objectName: "toolsMenuButton"
            compact: true
            dark: true
            text: "工具"
            onClicked: tools.open()
            Controls.Menu {
                id: tools
                objectName: "toolsMenu"
                Controls.MenuItem {
                    text: "顯示即時連線資訊"
                    checkable: true
                    checked: screen.session.showsConnectionStats
                    onTriggered: screen.session.showsConnectionStats = checked
                }
                Controls.MenuItem {
                    text: "以原始像素顯示（1:1）"
                    checkable: true
                    checked: screen.session.actualPixels
                    onTriggered: screen.session.actualPixels = checked
                }
            }
        }
        ToviButton {
            objectName: "endViewing"
            compact: true
            dark: true
            text: "結束觀看"
            onClicked: screen.session.disconnect()
        }
        }
    }
    HEVCDisplayView {
        objectName: "viewOnlyPicture"
        anchors.top: header.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        stream: screen.session.stream
        enabled: false
    }
}
