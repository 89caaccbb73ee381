// The spinner beside a row's title while the Mac has not answered its change; it takes no width
// while hidden, so the title does not move.
import QtQuick
import Tovi.Screens

Item {
    id: spinner
    property bool shown: false
    objectName: "pendingSpinner"
    visible: shown
    width: shown ? dots.implicitWidth : 0
    height: dots.implicitHeight
    Accessible.ignored: true
    BusyIndicatorDots { id: dots; anchors.centerIn: parent; visible: spinner.shown }
}
