// The Mac's annotation marks over the picture, in the picture's aspect-fit rectangle and clipped to
// it, while the Mac has an annotation session open. One layer draws the marks and lies under the
// input overlay, so clicks, pens and keys still reach the Mac; a second (`drags`) lies over the
// overlay only while this device annotates (and the session is not view-only), taking the drags
// that become marks.
import QtQuick
import Tovi.Interface

Item {
    id: layer
    required property var markup
    required property size videoSize
    // The layer that takes drags instead of drawing the marks.
    property bool drags: false
    readonly property bool open: markup !== null && markup.annotationsOpen
    visible: open && (!drags || markup.drawing)

    // The aspect-fit rectangle of the Mac picture inside the layer.
    readonly property real fit: videoSize.width > 0 && videoSize.height > 0
        ? Math.min(width / videoSize.width, height / videoSize.height) : 0
    Item {
        objectName: layer.drags ? "annotationDrags" : "annotationCanvas"
        width: layer.videoSize.width * layer.fit
        height: layer.videoSize.height * layer.fit
        anchors.centerIn: parent
        clip: true
        ToviMarkDrawing {
            objectName: "annotationMarks"
            visible: !layer.drags
            anchors.fill: parent
            marks: layer.markup && !layer.drags ? layer.markup.marks : []
            Accessible.ignored: true
        }
        MouseArea {
            anchors.fill: parent
            enabled: layer.drags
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
