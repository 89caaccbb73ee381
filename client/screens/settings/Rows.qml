// A block of the settings panel's rows on a paper panel; the section puts a RowDivider between
// neighbouring rows itself.
import QtQuick
import Tovi.Interface
import Tovi.Screens

Item {
    id: block
    default property alias content: column.data
    width: parent ? parent.width : 0
    implicitHeight: column.implicitHeight
    height: implicitHeight
    ToviPixelPanel { anchors.fill: parent; tone: "paper"; unit: 3; dark: ToviStyle.dark }
    Column {
        id: column
        width: block.width
    }
}
