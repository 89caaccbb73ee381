// A 24 × 24 toolbar icon for a system symbol name: the pixel icon that stands for the name, else
// the character the kit draws for it (the desktop has no system symbols).
import QtQuick
import Tovi.Interface

Item {
    id: icon
    property string symbol
    property color color: "black"
    readonly property string kind: ToviStyle.toolbarKind(symbol)
    implicitWidth: 24
    implicitHeight: 24
    Accessible.ignored: true

    ToviPixelIcon {
        anchors.centerIn: parent
        width: 24
        height: 24
        kind: icon.kind
        color: icon.color
        visible: icon.kind !== ""
    }
    Text {
        anchors.centerIn: parent
        visible: icon.kind === ""
        text: ToviStyle.toolbarGlyph(icon.symbol)
        font.family: "DejaVu Sans"
        font.pixelSize: 18
        font.bold: text === "Aa" || text === "?"
        color: icon.color
        textFormat: Text.PlainText
    }
}
