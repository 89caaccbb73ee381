// The Mac's windows as a scrollable row of cards in the person's order. A tap shows a window (or
// only closes an open lights menu), a hold of 1.5 s opens its lights menu, and dragging on from
// the hold lifts the card and reorders the row; the order is saved when the card is let go.
import QtQuick
import Tovi.Interface
import Tovi.Screens

Item {
    id: strip
    property var model
    property real cardWidth: 104
    property real cardHeight: 66
    property real spacing: 16
    property real pad: 10
    property real fade: 0.86
    property real badge: 24
    property color fadeColor: "transparent"
    readonly property real slot: cardWidth + spacing
    // The card whose lights menu is open, for the screen to place the menu.
    property Item menuCard: null

    implicitHeight: cardHeight + 2 * pad
    Component.onDestruction: if (model) model.stripGone()

    ListView {
        id: row
        objectName: "windowStrip"
        anchors.fill: parent
        orientation: ListView.Horizontal
        spacing: strip.spacing
        leftMargin: 8
        rightMargin: 8
        clip: true
        interactive: strip.model && strip.model.liftedWindow === undefined
        boundsBehavior: Flickable.StopAtBounds
        // Changed in place by window id, so a card keeps its delegate across order changes and a
        // drag survives the moves it makes; only the cards in view have delegates.
        model: strip.model ? strip.model.windowCards : null
        displaced: Transition { NumberAnimation { properties: "x"; duration: 220; easing.type: Easing.OutQuad } }
        move: Transition { NumberAnimation { properties: "x"; duration: 220; easing.type: Easing.OutQuad } }

        delegate: Item {
            id: slotItem
            width: strip.cardWidth
            height: row.height
            z: model.lifted ? 1 : 0
            WindowThumbnail {
                id: thumb
                anchors.verticalCenter: parent.verticalCenter
                width: strip.cardWidth
                height: strip.cardHeight
                window: model
                badge: strip.badge
                transform: Translate { x: model.lifted ? strip.model.liftOffset : 0 }
                onSelect: strip.model.selectWindow(model.id)
                onCommand: (action) => strip.model.windowCommand(model.id, action)
                onMove: (delta) => strip.model.moveWindowBy(model.id, index, delta)
                // By keyboard: Return or Space shows the window, the menu key opens its lights menu.
                activeFocusOnTab: true
                Keys.onReturnPressed: strip.model.tapWindow(model.id)
                Keys.onEnterPressed: strip.model.tapWindow(model.id)
                Keys.onSpacePressed: strip.model.tapWindow(model.id)
                Keys.onMenuPressed: strip.model.openMenu(model.id)
                ToviFocusRing {}
                onMenuOpenChanged: {
                    if (menuOpen) strip.menuCard = thumb
                    else if (strip.menuCard === thumb) strip.menuCard = null
                }
                Component.onCompleted: if (menuOpen) strip.menuCard = thumb
                Component.onDestruction: if (strip.menuCard === thumb) strip.menuCard = null
            }
            HoldDragArea {
                anchors.fill: thumb
                objectName: "windowHold" + model.id
                onTap: strip.model.tapWindow(model.id)
                onHold: strip.model.openMenu(model.id)
                onMoved: (dx, dy) => strip.model.holdMoved(model.id, index, row.count, strip.slot, dx, dy)
                onEnded: strip.model.holdEnded(model.id)
            }
        }
    }
    // The row fades out over its last part.
    Rectangle {
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: parent.width * (1 - strip.fade)
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Qt.rgba(strip.fadeColor.r, strip.fadeColor.g, strip.fadeColor.b, 0) }
            GradientStop { position: 1; color: strip.fadeColor }
        }
    }
}
