// The traffic-light menu of one Mac window, next to its card: close, minimise, full screen. A tap
// outside the card dismisses it; a tap on the card between the lights does nothing.
import QtQuick
import Tovi.Interface

Item {
    id: menu
    property var model
    property Item card: null
    property string appName
    property var windowID
    property bool alwaysBelow: false
    anchors.fill: parent

    readonly property rect anchorRect: card ? card.mapToItem(menu, 0, 0, card.width, card.height) : Qt.rect(0, 0, 0, 0)
    readonly property var place: model.lightsMenu(width, height, anchorRect.x, anchorRect.y,
                                                  anchorRect.width, anchorRect.height, alwaysBelow)

    MouseArea {
        anchors.fill: parent
        objectName: "lightsDismiss"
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
        // It comes in faded and grown from 0.8, from the side that faces the card.
        ParallelAnimation {
            running: true
            NumberAnimation { target: cardFace; property: "opacity"; from: 0; to: 1; duration: 250; easing.type: Easing.OutQuad }
            NumberAnimation { target: cardFace; property: "scale"; from: 0.8; to: 1; duration: 250; easing.type: Easing.OutBack; easing.overshoot: 0.8 }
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
