// A note under a block: muted words, orange when it warns.
import QtQuick
import Tovi.Interface
import Tovi.Screens

Text {
    property bool warning: false
    width: parent ? parent.width : 0
    topPadding: 6
    leftPadding: 14
    rightPadding: 14
    font: ToviStyle.font(13)
    color: warning ? "#FF9500" : StreamPalette.muted
    wrapMode: Text.Wrap
    textFormat: Text.PlainText
}
