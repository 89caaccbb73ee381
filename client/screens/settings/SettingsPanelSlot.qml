// Where the stream screen shows its settings panel: at the top of the trailing side, `panelWidth`
// wide and as tall as the slot allows (8 above, 14 below), growing from 94 % at the top-trailing
// corner as it fades in. The panel's close closes it on the screen's model.
import QtQuick
import Tovi.Screens

Item {
    id: slot
    required property var model
    property var settings: null
    property var thisDevice: null
    property real panelWidth: 380
    property real trailing: 8

    Loader {
        id: loader
        active: slot.settings !== null && (slot.model.settingsOpen || fade.running)
        x: slot.width - width - slot.trailing
        y: 8
        width: Math.min(slot.panelWidth, Math.max(0, slot.width - 2 * slot.trailing))
        height: Math.max(0, slot.height - 8 - 14)
        opacity: slot.model.settingsOpen ? 1 : 0
        scale: slot.model.settingsOpen ? 1 : 0.94
        transformOrigin: Item.TopRight
        Behavior on opacity { NumberAnimation { id: fade; duration: 180; easing.type: Easing.OutQuad } }
        Behavior on scale { NumberAnimation { duration: 180; easing.type: Easing.OutQuad } }
        sourceComponent: HostSettingsPanel {
            settings: slot.settings
            screenModel: slot.model
            thisDevice: slot.thisDevice
            onClose: slot.model.setSettings(false, true)
        }
    }
}
