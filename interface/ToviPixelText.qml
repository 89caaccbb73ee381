// Text in the 12-pixel face at a snapped size (12, 24, 36, ...): drawn at 12 px and enlarged by the
// whole factor without smoothing, so every glyph pixel stays a crisp square.
import QtQuick
import Tovi.Interface

Item {
    id: root
    property string text
    property real size: 12
    property color color: "black"
    readonly property int factor: Math.round(ToviStyle.snappedPixelSize(size) / 12)

    implicitWidth: glyphs.implicitWidth
    implicitHeight: glyphs.implicitHeight
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    ToviPixelGlyphs {
        id: glyphs
        width: implicitWidth
        height: implicitHeight
        text: root.text
        font: ToviStyle.fixedPixelFont(12)
        color: root.color
        factor: root.factor
    }
}
