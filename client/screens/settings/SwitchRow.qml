// One switch row of the panel in the kit's toggle style: it shows what the session says and
// only asks for a change; the shown state follows the session again after a tap.
import QtQuick
import Tovi.Interface
import Tovi.Screens

Item {
    id: row
    property string text
    property bool value: false
    property bool pending: false
    property string hint
    signal toggled(bool on)
    width: parent ? parent.width : 0
    implicitHeight: Math.max(44, toggle.implicitHeight)
    height: implicitHeight
    ToviToggle {
        id: toggle
        objectName: row.objectName + ".toggle"
        x: 14
        width: parent.width - 28
        anchors.verticalCenter: parent.verticalCenter
        text: row.text
        checked: row.value
        enabled: row.enabled
        Accessible.description: row.hint
        onClicked: {
            const wanted = checked
            checked = Qt.binding(() => row.value)
            row.toggled(wanted)
        }
    }
    PendingSpinner {
        shown: row.pending
        anchors.verticalCenter: parent.verticalCenter
        anchors.right: parent.right
        anchors.rightMargin: 14 + 58 + 8
    }
}
