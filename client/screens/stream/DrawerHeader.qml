// A section title of the app drawer.
import QtQuick
import Tovi.Interface
import Tovi.Screens

Text {
    width: parent ? parent.width : 0
    topPadding: 10
    leftPadding: 10
    rightPadding: 10
    bottomPadding: 2
    textFormat: Text.PlainText
    font: ToviStyle.font(13)
    color: StreamPalette.muted
}
