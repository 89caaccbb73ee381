// The Mac's live picture in its canvas: the display view with the input overlay on top, fitted,
// zoomed or 1:1, and under it the pan bar while the content outgrows the area; over its corner the
// statistics line when asked for. What a person does on the picture reaches the Mac through the
// model's paced senders.
import QtQuick
import Tovi.Interface
import Tovi.Video
import Tovi.Input
import Tovi.Features
import Tovi.Screens

Item {
    id: picture
    required property var model
    // Keeps room at the pan bar's trailing end for the button the screen draws there.
    property bool reservesSessionButton: false
    // Off: the picture only shows (view-only); clicks, keys and touches reach neither it nor the Mac.
    property bool takesInput: true

    VideoCanvas {
        id: canvas
        objectName: "videoCanvas"
        anchors.fill: parent
        zoom: picture.model.canvasZoom
        actualPixels: picture.model.actualPixels
        videoSize: picture.model.videoSize
        sourceKey: picture.model.sourceKey
        onZoomResetRequested: picture.model.resetZoom()
        content: Item {
            enabled: picture.takesInput
            HEVCDisplayView {
                id: display
                anchors.fill: parent
                stream: picture.model.stream
                Component.onCompleted: picture.model.attachDisplay(display)
            }
            // The Mac's annotation marks over the picture, under the overlay that takes input.
            AnnotationLayer {
                anchors.fill: parent
                markup: picture.model.markup
                videoSize: picture.model.videoSize
            }
            InputOverlay {
                id: overlay
                objectName: "inputOverlay"
                visible: picture.takesInput
                anchors.fill: parent
                videoSize: picture.model.videoSize
                Component.onCompleted: if (picture.takesInput) picture.model.attachOverlay(overlay)
                // The picture keeps every key for the Mac, Tab included. Ctrl+F6, or the menu key
                // (which a Mac has no use for), hands the keyboard to the controls around the
                // picture; Esc there, or a click on the picture, gives it back.
                Keys.onPressed: (event) => {
                    if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F6 && (event.modifiers & Qt.ControlModifier))) {
                        event.accepted = true
                        const next = overlay.nextItemInFocusChain(true)
                        if (next && next !== overlay) next.forceActiveFocus(Qt.TabFocusReason)
                    }
                }
            }
            // This device's drags while it annotates, over everything the picture shows.
            AnnotationLayer {
                anchors.fill: parent
                markup: picture.model.markup
                videoSize: picture.model.videoSize
                drags: true
            }
        }
    }
    AnnotationToolbar {
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        markup: picture.model.markup
    }

    ConnectionStatsLine {
        visible: picture.model.showsConnectionStats
        text: picture.model.connectionReadout
    }

    Rectangle {
        objectName: "panBar"
        visible: canvas.panBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 36
        color: StreamPalette.bar
        Row {
            anchors.fill: parent
            anchors.leftMargin: 10
            anchors.rightMargin: picture.reservesSessionButton ? 64 : 10
            spacing: 10
            readonly property int sliders: (canvas.horizontalSlider ? 1 : 0) + (canvas.verticalSlider ? 1 : 0)
            readonly property real sliderWidth: sliders === 0 ? 0
                : (width - (canvas.zoomReset ? zoomButton.width + 10 : 0) - (sliders - 1) * 10) / sliders
            PanSlider {
                visible: canvas.horizontalSlider
                symbol: "arrow.left.and.right"
                label: "水平捲動畫面"
                objectName: "tovi.pan.horizontal"
                width: parent.sliderWidth
                value: canvas.horizontal
                onMoved: (to) => canvas.horizontal = to
            }
            PanSlider {
                visible: canvas.verticalSlider
                symbol: "arrow.up.and.down"
                label: "垂直捲動畫面"
                objectName: "tovi.pan.vertical"
                width: parent.sliderWidth
                value: canvas.vertical
                onMoved: (to) => canvas.vertical = to
            }
            Item {
                id: zoomButton
                objectName: "zoomReset"
                visible: canvas.zoomReset
                anchors.verticalCenter: parent.verticalCenter
                width: zoomText.implicitWidth + 16
                height: 26
                Accessible.role: Accessible.Button
                Accessible.name: "重設畫面縮放為 1 倍"
                ToviPixelPanel { anchors.fill: parent; tone: "paper"; unit: 2; dark: ToviStyle.dark }
                Text {
                    id: zoomText
                    anchors.centerIn: parent
                    text: canvas.zoomTitle
                    textFormat: Text.PlainText
                    font: ToviStyle.font(12)
                    color: StreamPalette.text
                }
                MouseArea { anchors.fill: parent; onClicked: canvas.resetZoom() }
            }
        }
    }
}
