// A window that shows the stream screen of one session, in the kit's light or dark scheme.
import QtQuick
import Tovi.Interface
import Tovi.Screens

Window {
    id: window
    required property var screenModel
    property bool dark: false
    width: 1280
    height: 800
    visible: true
    color: "black"
    Component.onCompleted: ToviStyle.dark = window.dark
    onDarkChanged: ToviStyle.dark = window.dark

    StreamScreen {
        anchors.fill: parent
        model: window.screenModel
    }
}
