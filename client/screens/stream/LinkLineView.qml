// The link-quality line over the top of the picture; touches pass through to the picture. Each
// line the screen announces (once per appearance) is handed to assistive technology from here.
import QtQuick
import Tovi.Interface
import Tovi.Screens

Item {
    id: view
    property string text
    // The stream screen's model, whose `announced` lines this view posts.
    property var model: null
    anchors.left: parent.left
    anchors.right: parent.right
    anchors.top: parent.top
    height: line.height + 8
    enabled: false

    Item {
        id: line
        objectName: "linkLine"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 8
        width: Math.min(label.implicitWidth + 28, view.width - 32)
        height: label.implicitHeight + 14
        opacity: view.text.length > 0 ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.OutQuad } }
        ToviPixelShape { anchors.fill: parent; unit: 2; color: Qt.alpha(StreamPalette.bar, 0.92) }
        Text {
            id: label
            anchors.centerIn: parent
            width: parent.width - 28
            text: view.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
            font: ToviStyle.font(13)
            color: StreamPalette.text
            Accessible.role: Accessible.StaticText
            Accessible.name: view.text
        }
    }
    Connections {
        target: view.model
        function onAnnounced(text) { Announcer.post(label, text) }
    }
}
