// The lock's pictures as 12 × 12 pixel glyphs for the symbol names the lock uses: the closed and
// the open lock, and a key for the password.
import QtQuick

Canvas {
    id: glyph
    property string symbol: "lock.fill"
    property color color: "black"
    implicitWidth: 24
    implicitHeight: 24
    Accessible.ignored: true

    readonly property var bitmaps: ({
        "lock.fill": ["000111111000", "001111111100", "001100001100", "001100001100", "001100001100", "111111111111",
                      "111111111111", "111110011111", "111110011111", "111111111111", "111111111111", "011111111110"],
        "lock.open": ["000111111000", "001111111100", "001100001100", "001100000000", "001100000000", "111111111111",
                      "111111111111", "111110011111", "111110011111", "111111111111", "111111111111", "011111111110"],
        "key":       ["000000000000", "000000000000", "000000000000", "011110000000", "110011000000", "110011111111",
                      "110011111111", "011110001101", "000000001101", "000000000000", "000000000000", "000000000000"]
    })

    onSymbolChanged: requestPaint()
    onColorChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const rows = glyph.bitmaps[glyph.symbol]
        if (!rows) return
        // Whole-pixel cells, centred.
        const cell = Math.max(1, Math.floor(Math.min(width, height) / 12))
        const x0 = Math.floor((width - 12 * cell) / 2)
        const y0 = Math.floor((height - 12 * cell) / 2)
        ctx.fillStyle = glyph.color
        for (let r = 0; r < 12; ++r)
            for (let c = 0; c < 12; ++c)
                if (rows[r][c] === "1") ctx.fillRect(x0 + c * cell, y0 + r * cell, cell, cell)
    }
}
