// A 24 × 24 toolbar icon for a system symbol name: the pixel icon that stands for the name, or
// nothing where the desktop has no symbol of that name.
import QtQuick
import Tovi.Interface

Item {
    id: icon
    property string symbol
    property color color: "black"
    readonly property string kind: ToviStyle.toolbarKind(symbol)
    implicitWidth: 24
    implicitHeight: 24
    Accessible.ignored: true

    ToviPixelIcon {
        anchors.centerIn: parent
        width: 24
        height: 24
        kind: icon.kind
        color: icon.color
        visible: icon.kind !== ""
    }
}
