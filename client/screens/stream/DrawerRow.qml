// One row of the app drawer: the app's icon, its name and an optional note at the trailing end.
import QtQuick
import Tovi.Interface
import Tovi.Screens

Item {
    id: row
    property bool highlighted: false
    property string title
    property string trailing
    property string icon
    property string initials
    signal clicked()
    width: parent ? parent.width : 0
    Accessible.role: Accessible.Button
    Accessible.name: title

    ToviPixelShape {
        anchors.fill: parent
        unit: 2
        color: row.highlighted ? StreamPalette.control : "transparent"
    }
    Row {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12
        AppIcon {
            id: appIcon
            anchors.verticalCenter: parent.verticalCenter
            source: row.icon
            name: row.title
            initials: row.initials
            size: 32
            fontSize: 12
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - appIcon.width - note.width - 24
            text: row.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: ToviStyle.font(15)
            color: StreamPalette.text
        }
        Text {
            id: note
            anchors.verticalCenter: parent.verticalCenter
            text: row.trailing
            visible: text.length > 0
            width: visible ? implicitWidth : 0
            textFormat: Text.PlainText
            font: ToviStyle.font(13)
            color: StreamPalette.muted
        }
    }
    MouseArea { anchors.fill: parent; onClicked: row.clicked() }
    activeFocusOnTab: true
    Keys.onReturnPressed: row.clicked()
    Keys.onEnterPressed: row.clicked()
    Keys.onSpacePressed: row.clicked()
    ToviFocusRing {}
}
