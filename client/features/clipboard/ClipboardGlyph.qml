// A clipboard drawn in one colour: a board with its clip.
import QtQuick

Canvas {
    id: glyph
    property color color: "white"
    onColorChanged: requestPaint()
    onPaint: {
        const c = getContext("2d")
        c.reset()
        c.strokeStyle = glyph.color
        c.fillStyle = glyph.color
        c.lineWidth = 1.6
        c.strokeRect(1, 2.5, width - 2, height - 3.5)
        c.fillRect(width * 0.3, 0.5, width * 0.4, 3.5)
        c.fillRect(3.5, height * 0.45, width - 7, 1.4)
        c.fillRect(3.5, height * 0.68, width - 7, 1.4)
    }
}
