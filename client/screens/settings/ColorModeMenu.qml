// The colour-mode picker as a menu of its own, opened from another menu (the view-only tools): the modes the Mac offers,
// the one it reports marked; a pick asks for that one change.
import QtQuick
import QtQuick.Controls as Controls
import Tovi.Screens

ToviMenu {
    id: modes
    required property var panel
    readonly property var c: panel.colour
    objectName: "colorModeMenu"
    title: "色彩模式"
    function offered(mode) {
        for (const choice of (c.modes || [])) if (choice[1] === mode) return true
        return false
    }
    component ModeItem: ToviMenuItem {
        required property string mode
        objectName: "colorMode." + mode
        visible: modes.offered(mode)
        height: visible ? implicitHeight : 0
        checkable: true
        checked: modes.c.mode === mode
        onTriggered: {
            modes.panel.chooseColorMode(mode)
            checked = Qt.binding(() => modes.c.mode === mode)
        }
    }
    ModeItem { mode: "standard"; text: "一般 HEVC" }
    ModeItem { mode: "hdr"; text: "HDR 10-bit" }
    ModeItem { mode: "motion"; text: "流暢 4:4:4" }
    ModeItem { mode: "proRes"; text: "ProRes 4444" }
}
