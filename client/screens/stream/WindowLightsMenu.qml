// The traffic-light menu of one Mac window, next to its card: close, minimise, full screen. A tap
// outside the card dismisses it; a tap on the card between the lights does nothing. It comes and
// goes faded and grown from 0.8 on the screen's menu spring; once closed (`open` false) it stays
// where it was, takes no taps, and says `faded` when it is gone from sight.
import QtQuick
import Tovi.Interface
import Tovi.Screens

Item {
    id: menu
    property var model
    property Item card: null
    property string appName
    property var windowID
    property bool alwaysBelow: false
    property bool open: true
    signal faded()
    anchors.fill: parent

    readonly property rect liveAnchor: card ? card.mapToItem(menu, 0, 0, card.width, card.height) : Qt.rect(0, 0, 0, 0)
    // Where the card was while the menu was open: the closing menu does not follow it away.
    property rect anchorRect
    onLiveAnchorChanged: if (open && card) anchorRect = liveAnchor
    Component.onCompleted: anchorRect = liveAnchor
    onOpenChanged: {
        if (open) {
            leaving.stop()
            cardFace.opacity = 1
            cardFace.scale = 1
            if (card) anchorRect = liveAnchor
        } else {
            leaving.start()
        }
    }
    readonly property var place: model.lightsMenu(width, height, anchorRect.x, anchorRect.y,
                                                  anchorRect.width, anchorRect.height, alwaysBelow)

    MouseArea {
        anchors.fill: parent
        objectName: "lightsDismiss"
        enabled: menu.open
        onClicked: menu.model.windowMenu = undefined
    }
    Item {
        id: cardFace
        objectName: "lightsMenu"
        width: 214
        height: 62
        x: menu.place.centerX - width / 2
        y: menu.place.top
        transformOrigin: menu.place.below ? Item.Top : Item.Bottom
        enabled: menu.open
        // It comes in faded and grown from 0.8, from the side that faces the card, and goes the
        // same way back.
        ParallelAnimation {
            running: true
            NumberAnimation { target: cardFace; property: "opacity"; from: 0; to: 1; duration: 250; easing.type: Easing.OutQuad }
            MenuSpring { target: cardFace; property: "scale"; from: 0.8; to: 1 }
        }
        ParallelAnimation {
            id: leaving
            NumberAnimation { target: cardFace; property: "opacity"; to: 0; duration: 200; easing.type: Easing.OutQuad }
            NumberAnimation { target: cardFace; property: "scale"; to: 0.8; duration: 200; easing.type: Easing.OutQuad }
            onFinished: menu.faded()
        }
        Accessible.name: menu.appName + " 視窗操作"

        ToviPixelShape { x: 0; y: 6; width: parent.width; height: parent.height; unit: 2; color: Qt.rgba(0, 0, 0, 0.35) }
        ToviPixelShape {
            anchors.fill: parent
            unit: 2
            color: StreamPalette.control
            borderColor: Qt.rgba(1, 1, 1, 0.10)
            borderWidth: 1
        }
        MouseArea { anchors.fill: parent } // the card itself takes taps
        Row {
            anchors.centerIn: parent
            spacing: 6
            Repeater {
                model: [
                    { action: "close", fill: "#FF5F57", glyph: "×", label: "關閉", english: "Close" },
                    { action: "minimize", fill: "#FEBC2E", glyph: "−", label: "縮小", english: "Minimize" },
                    { action: "fullScreen", fill: "#28C840", glyph: "⤢", label: "全螢幕", english: "Full Screen" }
                ]
                delegate: Item {
                    width: 60
                    height: 46
                    objectName: "light_" + modelData.action
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.label + " window"
                    Column {
                        anchors.centerIn: parent
                        spacing: 5
                        Rectangle {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 24; height: 24; radius: 12
                            color: modelData.fill
                            Text {
                                anchors.centerIn: parent
                                text: modelData.glyph
                                textFormat: Text.PlainText
                                font.pixelSize: 14
                                font.weight: Font.Black
                                color: Qt.rgba(0, 0, 0, 0.65)
                            }
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: modelData.label
                            textFormat: Text.PlainText
                            font: ToviStyle.font(10)
                            color: StreamPalette.barLabel
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: menu.model.windowCommand(menu.windowID, modelData.action)
                    }
                }
            }
        }
    }
}
