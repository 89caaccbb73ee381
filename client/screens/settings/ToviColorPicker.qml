// The picker "色彩模式": plain HEVC and the modes the Mac offers, showing the one the Mac reports
// as on; a pick asks for one mode change and the picker keeps the old one until the Mac answers.
// It cannot be opened while a recording runs.
import QtQuick
import Tovi.Interface
import Tovi.Screens

ToviChoicePicker {
    id: picker
    required property var panel
    readonly property var c: panel.colour
    objectName: "colorPicker"
    title: "色彩模式"
    choices: c.modes || []
    selection: c.mode
    enabled: !(c.recording || false)
    opacity: enabled ? 1 : 0.45
    onChosen: value => {
        picker.panel.chooseColorMode(value)
        selection = Qt.binding(() => picker.c.mode)
    }
}
