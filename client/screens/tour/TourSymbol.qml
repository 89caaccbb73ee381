// The small symbol before a tour row: the kit's pixel icon where it has one for the name, else a
// character that stands for it. Decoration: hidden from screen readers.
import QtQuick
import Tovi.Interface
import Tovi.Screens

Item {
    id: symbol
    property string symbol
    property color color: "white"
    readonly property string kind: ToviStyle.toolbarKind(symbol)
    readonly property var glyphs: ({
        "hand.tap": "\u261D", "contextualmenu.and.cursorarrow": "\u2630", "hand.draw": "\u2195",
        "applepencil": "\u270E", "hand.point.up.left": "\u261C", "textformat.size": "Aa",
        "xmark.circle": "\u2297", "questionmark.circle": "?", "ipad": "\u25AF", "iphone": "\u25AF", "arrow.up.and.down": "\u21D5",
        "command": "\u2318", "cursorarrow.click.2": "\u25CE", "keyboard": "\u2328"
    })
    Accessible.ignored: true

    ToviPixelIcon {
        anchors.centerIn: parent
        width: 16; height: 16
        kind: symbol.kind
        color: symbol.color
        visible: symbol.kind !== ""
    }
    Text {
        anchors.centerIn: parent
        visible: symbol.kind === ""
        text: symbol.glyphs[symbol.symbol] || "\u2022"
        font.family: "DejaVu Sans"
        font.pixelSize: 16
        font.bold: text === "Aa" || text === "?"
        color: symbol.color
        textFormat: Text.PlainText
    }
}
