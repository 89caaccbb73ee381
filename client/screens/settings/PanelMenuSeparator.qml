// The line between groups of a PanelMenu.
import QtQuick
import Tovi.Interface
import Tovi.Screens

Item {
    width: parent ? parent.width : 0
    height: visible ? 9 : 0
    Rectangle { y: 4; x: 8; width: parent.width - 16; height: 1; color: ToviStyle.line(ToviStyle.dark) }
}
