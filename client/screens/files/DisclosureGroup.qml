// A group that shows its label and, once opened, its content below it; a tap on the label opens
// and closes it. Collapsed at first.
import QtQuick
import Tovi.Interface
import Tovi.Screens

Column {
    id: group
    property string label
    property bool expanded: false
    property color color: ToviStyle.ink(ToviStyle.dark)
    property font font: ToviStyle.font(16)
    default property alias content: body.data
    spacing: 6

    Item {
        objectName: group.objectName + "Label"
        width: group.width
        height: Math.max(32, title.implicitHeight + 8)
        Accessible.role: Accessible.Button
        Accessible.name: group.label
        Accessible.onPressAction: group.expanded = !group.expanded
        ToviChevron {
            id: chevron
            x: 2
            anchors.verticalCenter: parent.verticalCenter
            color: group.color
            // Pointing right while closed, down while open.
            rotation: group.expanded ? 0 : -90
        }
        Text {
            id: title
            x: chevron.width + 12
            width: parent.width - x
            anchors.verticalCenter: parent.verticalCenter
            text: group.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: group.font
            color: group.color
        }
        TapHandler { onTapped: group.expanded = !group.expanded }
    }
    Column {
        id: body
        visible: group.expanded
        x: chevron.width + 12
        width: group.width - x
        spacing: 6
    }
}
