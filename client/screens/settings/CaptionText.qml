// A short line in the caption size under a control: a problem or a hint, wrapping.
import QtQuick
import Tovi.Interface
import Tovi.Screens

Text {
    property bool muted: false
    x: 14
    width: (parent ? parent.width : 0) - 28
    visible: text.length > 0
    bottomPadding: 6
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    font: ToviStyle.font(13)
    color: muted ? StreamPalette.muted : StreamPalette.text
}
