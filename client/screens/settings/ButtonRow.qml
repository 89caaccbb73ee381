// One row of the panel that is a single button: its title in the accent colour over the whole row.
import QtQuick
import QtQuick.Templates as T
import Tovi.Interface
import Tovi.Screens

T.Button {
    id: row
    Keys.onReturnPressed: row.clicked()
    Keys.onEnterPressed: row.clicked()
    ToviFocusRing {}
    x: 14
    width: (parent ? parent.width : 0) - 28
    implicitHeight: 44
    height: visible ? implicitHeight : 0
    contentItem: Text {
        text: row.text
        verticalAlignment: Text.AlignVCenter
        font: ToviStyle.font(16)
        color: row.enabled ? StreamPalette.accent : StreamPalette.muted
    }
    background: Item {}
}
