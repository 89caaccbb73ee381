// The panel's closing help rows: the voluntary tip jar (it unlocks nothing). The tour replay
// takes its place above it once the tour exists.
import QtQuick
import QtQuick.Templates as T
import Tovi.Interface
import Tovi.Screens

Column {
    id: help
    property bool showingSupport: false
    width: parent ? parent.width : 0
    Item { width: 1; height: 8 }
    Rows {
        T.Button {
            objectName: "supportRow"
            x: 14
            width: parent.width - 28
            implicitHeight: 44
            onClicked: help.showingSupport = true
            contentItem: Text {
                text: "♡ 支持 Tovi · 自願贊助"
                verticalAlignment: Text.AlignVCenter
                font: ToviStyle.font(16)
                color: StreamPalette.accent
            }
            background: Item {}
        }
    }
    // Over the whole window; closing it comes back to the panel.
    Loader {
        parent: T.Overlay.overlay
        anchors.fill: parent
        active: help.showingSupport
        z: 100
        sourceComponent: SupportSheet { onClose: help.showingSupport = false }
    }
}
