// The ring around the control that has the keyboard: drawn while Tab, Shift+Tab or the keys put
// the focus there, never after a mouse press. A control that comes into focus inside a scrolling
// page or strip is scrolled into view, so the ring is never off screen.
import QtQuick
import Tovi.Interface

Rectangle {
    id: ring
    // The control ringed; by default the ring's parent, which it covers.
    property Item control: parent
    property real inset: -3
    // The item whose focus is shown: the control, or a field inside it (a text field is ringed
    // however its focus came, as it holds the typing).
    property Item focusItem: control
    // Controls tell how their focus came (visualFocus); plain items take focus only from keys.
    readonly property bool shown: control !== null && focusItem !== null && focusItem.activeFocus && control.visible
                                  && (focusItem.visualFocus === undefined || focusItem.visualFocus)
    x: control === parent ? inset : 0
    y: control === parent ? inset : 0
    width: control ? control.width - 2 * inset : 0
    height: control ? control.height - 2 * inset : 0
    z: 1000
    visible: shown
    color: "transparent"
    radius: 6
    border.width: 2.5
    border.color: ToviStyle.dark ? "#8FD3FF" : "#1660C8"
    Accessible.ignored: true

    onShownChanged: if (shown) reveal()

    // The nearest scrolling ancestor shows the whole control, with a little room around it.
    function reveal() {
        for (let view = control.parent; view; view = view.parent) {
            if (view.contentItem === undefined || view.contentY === undefined || view.flickableDirection === undefined)
                continue
            const at = control.mapToItem(view.contentItem, 0, 0)
            const room = 12
            if (view.contentHeight > view.height) {
                const maxY = Math.max(0, view.contentHeight - view.height)
                if (at.y - room < view.contentY) view.contentY = Math.max(0, at.y - room)
                else if (at.y + control.height + room > view.contentY + view.height)
                    view.contentY = Math.min(maxY, at.y + control.height + room - view.height)
            }
            if (view.contentWidth > view.width) {
                const maxX = Math.max(0, view.contentWidth - view.width)
                if (at.x - room < view.contentX) view.contentX = Math.max(0, at.x - room)
                else if (at.x + control.width + room > view.contentX + view.width)
                    view.contentX = Math.min(maxX, at.x + control.width + room - view.width)
            }
            return
        }
    }
}
