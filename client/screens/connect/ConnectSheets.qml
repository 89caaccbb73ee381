// The sheets of the connect screen, over the whole screen: the remote-access guide (while the
// screen's `showingTailscale` is set), the about sheet (`showingToviInfo`) and, over it, the
// tip-jar sheet (`showingToviSupport`). Closing a sheet clears its flag.
import QtQuick
import Tovi.Screens

Item {
    id: sheets
    required property var screen
    anchors.fill: parent
    z: 20

    // Each sheet loads from its file when first opened: none is read for the screen's first frame.
    Loader {
        id: guide
        anchors.fill: parent
        active: sheets.screen.showingTailscale
        Component.onCompleted: setSource("TailscaleGuide.qml", {session: sheets.screen.session})
        Connections {
            target: guide.item
            function onClose() { sheets.screen.showingTailscale = false }
        }
    }
    Loader {
        id: about
        anchors.fill: parent
        active: sheets.screen.showingToviInfo
        source: active ? "AboutSheet.qml" : ""
        Connections {
            target: about.item
            function onClose() {
                sheets.screen.showingToviSupport = false
                sheets.screen.showingToviInfo = false
            }
            function onSupport() { sheets.screen.showingToviSupport = true }
        }
    }
    Loader {
        id: support
        anchors.fill: parent
        active: sheets.screen.showingToviInfo && sheets.screen.showingToviSupport
        source: active ? "SupportSheet.qml" : ""
        Connections {
            target: support.item
            function onClose() { sheets.screen.showingToviSupport = false }
        }
    }
}
