// A small activity indicator: three dots that light in turn, in the secondary colour.
import QtQuick
import Tovi.Interface
import Tovi.Screens

Row {
    id: dots
    property int lit: 0
    spacing: 3
    Repeater {
        model: 3
        Rectangle {
            required property int index
            width: 5; height: 5
            color: ToviStyle.secondary(ToviStyle.dark)
            opacity: index === dots.lit ? 1 : 0.3
        }
    }
    Timer { interval: 300; running: dots.visible; repeat: true; onTriggered: dots.lit = (dots.lit + 1) % 3 }
}
