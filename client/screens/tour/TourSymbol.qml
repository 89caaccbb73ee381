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
        text: ToviStyle.toolbarGlyph(symbol.symbol) || "\u2022"
        font.family: "DejaVu Sans"
        font.pixelSize: 16
        font.bold: text === "Aa" || text === "?"
        color: symbol.color
        textFormat: Text.PlainText
    }
}
