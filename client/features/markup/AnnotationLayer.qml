// The Mac's annotation marks over the picture, while the Mac has an annotation session open: drawn
// in the picture's aspect-fit rectangle and clipped to it. While this device annotates (and the
// session is not view-only) the rectangle takes drags, which become marks; otherwise every touch
// and click passes through to the picture below.
import QtQuick
import Tovi.Interface

Item {
    id: layer
    required property var markup
    required property size videoSize
    visible: markup !== null && markup.annotationsOpen
    readonly property bool drawing: visible && markup.drawing

    // The aspect-fit rectangle of the Mac picture inside the layer.
    readonly property real fit: videoSize.width > 0 && videoSize.height > 0
        ? Math.min(width / videoSize.width, height / videoSize.height) : 0
    Item {
        id: picture
        objectName: "annotationCanvas"
        width: layer.videoSize.width * layer.fit
        height: layer.videoSize.height * layer.fit
        anchors.centerIn: parent
        clip: true
        ToviMarkDrawing {
            objectName: "annotationMarks"
            anchors.fill: parent
            marks: layer.markup ? layer.markup.marks : []
            Accessible.ignored: true
        }
        MouseArea {
            objectName: "annotationDrags"
            anchors.fill: parent
            enabled: layer.drawing
            visible: enabled
            preventStealing: true
            property point start
            function change(mouse, ended) {
                layer.markup.drag(Qt.point(mouse.x, mouse.y), start, Qt.size(width, height), ended)
            }
            onPressed: mouse => { start = Qt.point(mouse.x, mouse.y); change(mouse, false) }
            onPositionChanged: mouse => change(mouse, false)
            onReleased: mouse => change(mouse, true)
        }
    }
}
