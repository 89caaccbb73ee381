// The product's wordmark, "Velnor Tovi" in the display face at a fixed size, on one line.
import QtQuick
import Tovi.Interface

Text {
    property real size: 32
    property bool dark: ToviStyle.dark
    text: "Velnor Tovi"
    font.family: ToviStyle.displayFamily
    font.pixelSize: size
    color: ToviStyle.ink(dark)
    maximumLineCount: 1
    elide: Text.ElideNone
    textFormat: Text.PlainText
    Accessible.name: "Velnor Tovi"
}
