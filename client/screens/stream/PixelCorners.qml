// The corners the kit's pixel shape cuts off a rectangle, filled with what lies behind it: laid
// over a picture, they clip it to the shape without a mask. `unit` is the shape's step.
import QtQuick

Item {
    id: corners
    property real unit: 2
    property color color: "black"
    readonly property real s: Math.min(Math.min(width, height) / 6, unit)
    readonly property var cells: [
        [0, 0, 2, 1], [0, 1, 1, 1],
        [-2, 0, 2, 1], [-1, 1, 1, 1],
        [0, -1, 2, 1], [0, -2, 1, 1],
        [-2, -1, 2, 1], [-1, -2, 1, 1]]
    visible: s > 0
    Repeater {
        model: corners.cells
        Rectangle {
            required property var modelData
            x: modelData[0] < 0 ? corners.width + modelData[0] * corners.s : modelData[0] * corners.s
            y: modelData[1] < 0 ? corners.height + modelData[1] * corners.s : modelData[1] * corners.s
            width: modelData[2] * corners.s
            height: modelData[3] * corners.s
            color: corners.color
        }
    }
}
