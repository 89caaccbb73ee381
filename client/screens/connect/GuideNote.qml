// A line of the remote-access guide in the secondary colour: an explanation at 16 points, a small
// note at 14.
import QtQuick
import Tovi.Interface
import Tovi.Screens

Text {
    property bool small: false
    wrapMode: Text.Wrap
    font: ToviStyle.font(small ? 14 : 16)
    color: ToviStyle.secondary(ToviStyle.dark)
}
