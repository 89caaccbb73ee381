// A block of rows on the panel's card colour; rows are separated by ThisDeviceDivider.
import QtQuick
import Tovi.Interface
import Tovi.Screens

Rectangle {
    default property alias rows: column.data
    width: parent ? parent.width : 0
    height: column.implicitHeight
    radius: 8
    color: StreamPalette.control
    border.color: Qt.rgba(1, 1, 1, 0.08)
    Column {
        id: column
        width: parent.width
    }
}
