// One Mac window as a card: its picture (or a drawn window), the app's badge, the accent frame
// while it is on the stream, a wobble while its lights menu is open and a lift while dragged.
import QtQuick
import Tovi.Interface
import Tovi.Screens

AccessibleActionsItem {
    id: card
    property var window: ({})
    property real badge: 24
    readonly property bool menuOpen: window.menuOpen === true
    readonly property bool lifted: window.lifted === true
    signal select()
    signal command(string action)
    signal move(int delta)

    objectName: "windowCard" + window.id
    // One element for a screen reader: its press shows the window; its actions are the lights'
    // commands and a move by one place, without opening the menu.
    Accessible.role: Accessible.Button
    Accessible.name: window.accessibleName || ""
    accessibleName: window.accessibleName || ""
    actions: ["關閉視窗", "縮小視窗", "全螢幕", "向左移動", "向右移動"]
    onPressed: card.select()
    onMenuOpenChanged: if (menuOpen) resting.stop(); else resting.restart()
    onActionRequested: (name) => {
        if (name === "關閉視窗") card.command("close")
        else if (name === "縮小視窗") card.command("minimize")
        else if (name === "全螢幕") card.command("fullScreen")
        else if (name === "向左移動") card.move(-1)
        else if (name === "向右移動") card.move(1)
    }

    Item {
        id: face
        objectName: "cardFace"
        anchors.fill: parent
        scale: card.lifted ? 1.08 : card.menuOpen ? 1.04 : 1
        Behavior on scale { MenuSpring {} }
        // The wobble while the menu is open: tipped 1.8° and raised 1 point, to and fro every
        // 0.13 s; back at rest in 0.15 s when it closes.
        property real wobble: 0
        rotation: 1.8 * wobble
        transform: Translate { y: -face.wobble }
        SequentialAnimation on wobble {
            id: wobbling
            running: card.menuOpen
            loops: Animation.Infinite
            NumberAnimation { from: 0; to: 1; duration: 130; easing.type: Easing.InOutQuad }
            NumberAnimation { from: 1; to: 0; duration: 130; easing.type: Easing.InOutQuad }
        }
        NumberAnimation on wobble {
            id: resting
            running: false
            to: 0
            duration: 150
            easing.type: Easing.OutQuad
        }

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
    }
}
