// The touch layer over one window card: a quick tap, a hold of `minimumHold` seconds that moved
// no more than 12 points, then the travel since the hold began in window coordinates, and the end.
import QtQuick
import Tovi.Screens

MouseArea {
    id: area
    property real minimumHold: 1.5
    signal tap()
    signal hold()
    signal moved(real dx, real dy)
    signal ended()

    property bool holding: false
    property point pressAt
    property point holdAt
    property point lastAt // where the pointer is now; the hold begins there, not at the press
    property bool strayed: false
    preventStealing: holding

    function windowPoint(mouse) { return area.mapToItem(null, mouse.x, mouse.y) }

    onPressed: (mouse) => {
        pressAt = windowPoint(mouse)
        lastAt = pressAt
        strayed = false
        holding = false
        timer.restart()
    }
    onPositionChanged: (mouse) => {
        const at = windowPoint(mouse)
        lastAt = at
        if (holding) {
            area.moved(at.x - holdAt.x, at.y - holdAt.y)
        } else if (Math.abs(at.x - pressAt.x) > 12 || Math.abs(at.y - pressAt.y) > 12) {
            strayed = true
            timer.stop()
        }
    }
    onReleased: {
        timer.stop()
        if (holding) {
            holding = false
            area.ended()
        } else if (!strayed) {
            area.tap()
        }
    }
    onCanceled: {
        timer.stop()
        if (holding) {
            holding = false
            area.ended()
        }
    }
    Timer {
        id: timer
        interval: area.minimumHold * 1000
        onTriggered: {
            area.holdAt = area.lastAt
            area.holding = true
            area.hold()
        }
    }
}
