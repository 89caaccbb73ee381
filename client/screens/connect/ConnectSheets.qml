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

    Loader {
        anchors.fill: parent
        active: sheets.screen.showingTailscale
        sourceComponent: TailscaleGuide {
            session: sheets.screen.session
            onClose: sheets.screen.showingTailscale = false
        }
    }
    Loader {
        anchors.fill: parent
        active: sheets.screen.showingToviInfo
        sourceComponent: AboutSheet {
            onClose: {
                sheets.screen.showingToviSupport = false
                sheets.screen.showingToviInfo = false
            }
            onSupport: sheets.screen.showingToviSupport = true
        }
    }
    Loader {
        anchors.fill: parent
        active: sheets.screen.showingToviInfo && sheets.screen.showingToviSupport
        sourceComponent: SupportSheet { onClose: sheets.screen.showingToviSupport = false }
    }
}
