// A 14 × 12 cell pixel icon beside a name: a folder, a document, or the recording dot.
import QtQuick
import Tovi.Screens

Item {
    id: icon
    // "folder", "doc" or "record".
    property string kind: "doc"
    property color color: "black"
    property real cell: 2
    implicitWidth: 14 * cell
    implicitHeight: 12 * cell
    Accessible.ignored: true

    readonly property var bitmaps: ({
        "folder": ["#####.........",
                   "#...##########",
                   "#............#",
                   "##############",
                   "#............#",
                   "#............#",
                   "#............#",
                   "#............#",
                   "#............#",
                   "#............#",
                   "##############",
                   ".............."],
        "doc":    ["..#######.....",
                   "..#.....##....",
                   "..#.....#.#...",
                   "..#.....####..",
                   "..#........#..",
                   "..#.####...#..",
                   "..#........#..",
                   "..#.#####..#..",
                   "..#........#..",
                   "..#.####...#..",
                   "..#........#..",
                   "..##########.."],
        "record": ["....######....",
                   "..##########..",
                   ".############.",
                   ".############.",
                   "##############",
                   "##############",
                   "##############",
                   "##############",
                   ".############.",
                   ".############.",
                   "..##########..",
                   "....######...."]
    })
    readonly property var cells: {
        const rows = icon.bitmaps[icon.kind] || []
        const out = []
        for (let y = 0; y < rows.length; ++y)
            for (let x = 0; x < rows[y].length; ++x)
                if (rows[y][x] === "#") out.push([x, y])
        return out
    }

    Repeater {
        model: icon.cells
        Rectangle {
            required property var modelData
            x: modelData[0] * icon.cell
            y: modelData[1] * icon.cell
            width: icon.cell
            height: icon.cell
            color: icon.color
            antialiasing: false
        }
    }
}
