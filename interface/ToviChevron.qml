// A small downward chevron of square pixels, beside a menu's current choice.
import QtQuick
import Tovi.Interface

Item {
    id: chevron
    property color color: "black"
    property real cell: 2
    implicitWidth: 5 * cell
    implicitHeight: 3 * cell
    Accessible.ignored: true

    Repeater {
        // Row by row: the outer pair, the inner pair, the tip.
        model: [[0, 0], [4, 0], [1, 1], [3, 1], [2, 2]]
        Rectangle {
            required property var modelData
            x: modelData[0] * chevron.cell
            y: modelData[1] * chevron.cell
            width: chevron.cell
            height: chevron.cell
            color: chevron.color
            antialiasing: false
        }
    }
}
