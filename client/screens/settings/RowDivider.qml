// The thin line between two rows of a block, inset at the leading edge.
import QtQuick
import Tovi.Screens

Item {
    width: parent ? parent.width : 0
    height: 1
    Rectangle { x: 14; width: parent.width - 14; height: 1; color: StreamPalette.muted; opacity: 0.35 }
}
