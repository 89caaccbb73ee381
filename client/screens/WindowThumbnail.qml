// One Mac window as a card: its picture (or a drawn window), the app's badge, the accent frame
// while it is on the stream, a wobble while its lights menu is open and a lift while dragged.
import QtQuick
import Tovi.Interface

Item {
    id: card
    property var window: ({})
    property real badge: 24
    readonly property bool menuOpen: window.menuOpen === true
    readonly property bool lifted: window.lifted === true
    signal select()
    signal command(string action)
    signal move(int delta)

    objectName: "windowCard" + window.id
    Accessible.role: Accessible.Button
    Accessible.name: window.accessibleName || ""
    Accessible.onPressAction: card.select()

    Item {
        id: face
        anchors.fill: parent
        scale: card.lifted ? 1.08 : card.menuOpen ? 1.04 : 1
        rotation: 0
        Behavior on scale { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }

        // Shadow of a lifted card.
        ToviPixelShape {
            x: 0; y: 4; width: parent.width; height: parent.height
            unit: 2
            color: Qt.rgba(0, 0, 0, card.lifted ? 0.45 : 0)
        }
        Item {
            id: content
            anchors.fill: parent
            clip: true
            Column {
                anchors.fill: parent
                visible: picture.status !== Image.Ready
                Rectangle { width: parent.width; height: 9; color: StreamPalette.thumbTitleBar }
                Rectangle { width: parent.width; height: parent.height - 9; color: StreamPalette.thumbBody }
            }
            Image {
                id: picture
                anchors.fill: parent
                source: card.window.thumbnail || ""
                fillMode: Image.PreserveAspectCrop
                visible: status === Image.Ready
                asynchronous: false
            }
        }
        // Hairline.
        ToviPixelShape {
            anchors.fill: parent
            unit: 2
            color: "transparent"
            borderColor: Qt.rgba(1, 1, 1, 0.12)
            borderWidth: 1
        }
        // The window on the stream.
        ToviPixelShape {
            anchors.fill: parent
            anchors.margins: -5
            visible: card.window.isActive === true
            unit: 2
            color: "transparent"
            borderColor: StreamPalette.accent
            borderWidth: 2
        }
        Item {
            x: -6
            y: parent.height - card.badge - 4 + 6
            width: card.badge + 4
            height: card.badge + 4
            ToviPixelShape { anchors.fill: parent; unit: 2; color: StreamPalette.bar }
            AppIcon {
                anchors.centerIn: parent
                source: card.window.icon || ""
                name: card.window.appName || ""
                initials: card.window.initials || ""
                size: card.badge
                fontSize: Math.round(card.badge * 0.42)
            }
        }
        SequentialAnimation on rotation {
            running: card.menuOpen
            loops: Animation.Infinite
            NumberAnimation { from: 0; to: 1.8; duration: 130; easing.type: Easing.InOutQuad }
            NumberAnimation { from: 1.8; to: 0; duration: 130; easing.type: Easing.InOutQuad }
            onRunningChanged: if (!running) face.rotation = 0
        }
    }
}
