// A row that holds one pull-down menu's button, at the leading edge.
import QtQuick
import Tovi.Screens

Item {
    id: row
    default property alias content: holder.data
    width: parent ? parent.width : 0
    height: visible ? 52 : 0
    Item {
        id: holder
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }
}
