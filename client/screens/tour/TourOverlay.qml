// The tour over the whole stream screen: a dim with a rounded hole around the step's elements,
// a ring around the hole that pulses once per step, and the step's card beside the hole. A tap
// on the dim (the hole included) reaches nothing below: it nudges the card's next button. Return
// passes the step; Esc finishes on the last step and skips on any other.
import QtQuick
import Tovi.Interface
import Tovi.Screens

FocusScope {
    id: overlay
    objectName: "tourOverlay"
    required property var tour
    // Where the step's elements are looked up by name.
    required property Item screenRoot
    property bool reduceMotion: ToviStyle.reduceMotion
    property var frames: ({})
    property int nudges: 0
    readonly property real cardWidth: tour.cardWidth(frames, width, height)
    readonly property real cardHeight: card.naturalHeight
    readonly property var geo: tour.geometry(frames, width, height, Math.ceil(cardHeight) + 1)
    readonly property var hole: geo.hole || null
    readonly property real radius: tour.topic === "touch" ? 16 : 20
    focus: true

    Accessible.role: Accessible.Dialog
    Accessible.name: tour.copy.spokenTitle || ""

    function refresh() {
        const found = tour.frames(screenRoot, overlay)
        if (JSON.stringify(found) !== JSON.stringify(frames)) frames = found
    }
    // The elements move with the window and with what the screen shows: look again now and then.
    Timer { interval: 200; running: overlay.visible; repeat: true; triggeredOnStart: true; onTriggered: overlay.refresh() }
    Connections { target: overlay.tour; function onChanged() { overlay.refresh() } }
    onVisibleChanged: if (visible) forceActiveFocus()
    Component.onCompleted: forceActiveFocus()
    // It fades in over the screen.
    OpacityAnimator on opacity { from: 0; to: 1; duration: 250; easing.type: Easing.OutQuad }

    Keys.onReturnPressed: tour.next()
    Keys.onEnterPressed: tour.next()
    Keys.onEscapePressed: overlay.leave()
    // Nothing else reaches the Mac meanwhile; Tab still moves between the card's buttons.
    Keys.onPressed: (event) => { event.accepted = event.key !== Qt.Key_Tab && event.key !== Qt.Key_Backtab }
    function leave() { if (tour.last) tour.next(); else tour.skip() }
    EscapeKey { onTriggered: overlay.leave() }

    // The hole, animated from step to step (a cross-fade instead with reduced motion).
    Item {
        id: shownHole
        property real hx: overlay.hole ? overlay.hole.x : overlay.width / 2
        property real hy: overlay.hole ? overlay.hole.y : overlay.height / 2
        property real hw: overlay.hole ? overlay.hole.width : 0
        property real hh: overlay.hole ? overlay.hole.height : 0
        Behavior on hx { enabled: !overlay.reduceMotion; SpringAnimation { spring: 5; damping: 0.5; epsilon: 0.25 } }
        Behavior on hy { enabled: !overlay.reduceMotion; SpringAnimation { spring: 5; damping: 0.5; epsilon: 0.25 } }
        Behavior on hw { enabled: !overlay.reduceMotion; SpringAnimation { spring: 5; damping: 0.5; epsilon: 0.25 } }
        Behavior on hh { enabled: !overlay.reduceMotion; SpringAnimation { spring: 5; damping: 0.5; epsilon: 0.25 } }
        onHxChanged: dim.requestPaint()
        onHyChanged: dim.requestPaint()
        onHwChanged: dim.requestPaint()
        onHhChanged: dim.requestPaint()
    }
    Canvas {
        id: dim
        objectName: "tourDim"
        anchors.fill: parent
        Accessible.ignored: true
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.fillStyle = Qt.rgba(0, 0, 0, 0.58)
            ctx.beginPath()
            ctx.rect(0, 0, width, height)
            if (overlay.hole && shownHole.hw > 0 && shownHole.hh > 0)
                ctx.roundedRect(shownHole.hx, shownHole.hy, shownHole.hw, shownHole.hh, overlay.radius, overlay.radius)
            ctx.fillRule = Qt.OddEvenFill
            ctx.fill()
        }
    }
    Connections { target: overlay; function onHoleChanged() { dim.requestPaint() } }
    Rectangle {
        id: ring
        objectName: "tourRing"
        visible: overlay.hole !== null
        x: shownHole.hx + 1
        y: shownHole.hy + 1
        width: Math.max(0, shownHole.hw - 2)
        height: Math.max(0, shownHole.hh - 2)
        radius: Math.max(0, overlay.radius - 1)
        color: "transparent"
        border.width: 2
        border.color: StreamPalette.accent
        property real phase: 0
        transform: Scale {
            origin.x: ring.width / 2
            origin.y: ring.height / 2
            xScale: 1 + 8 * ring.phase / Math.max(1, ring.width)
            yScale: 1 + 8 * ring.phase / Math.max(1, ring.height)
        }
        SequentialAnimation {
            id: pulse
            PauseAnimation { duration: 300 }
            NumberAnimation { target: ring; property: "phase"; to: 1; duration: 150; easing.type: Easing.OutQuad }
            NumberAnimation { target: ring; property: "phase"; to: 0; duration: 150; easing.type: Easing.InQuad }
        }
    }
    readonly property string topic: tour.topic
    onTopicChanged: if (!reduceMotion) pulse.restart()

    // Every tap outside the card, the hole included, nudges the next button.
    MouseArea {
        objectName: "tourCatcher"
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onClicked: overlay.nudges++
        onWheel: (wheel) => wheel.accepted = true
    }

    TourCard {
        id: card
        x: overlay.geo.card ? overlay.geo.card.x : 0
        y: overlay.geo.card ? overlay.geo.card.y : 0
        width: overlay.cardWidth
        height: overlay.geo.card ? overlay.geo.card.height : 0
        copy: overlay.tour.copy
        index: overlay.tour.index
        count: overlay.tour.count
        last: overlay.tour.last
        topic: overlay.tour.topic
        nudges: overlay.nudges
        tail: overlay.geo.tail || ""
        tailX: overlay.geo.tailX || 0
        pointsUp: overlay.tour.layout === "landscape"
        onNext: overlay.tour.next()
        onSkip: overlay.tour.skip()
    }
}
