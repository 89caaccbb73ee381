// The panel's closing help rows: the tour replayed (the panel closes first), and the voluntary
// tip jar (it unlocks nothing).
import QtQuick
import QtQuick.Templates as T
import Tovi.Interface
import Tovi.Screens

Column {
    id: help
    property bool showingSupport: false
    // The stream screen's model, whose tour replays; null: no tour row.
    property var screenModel: null
    width: parent ? parent.width : 0
    Item { width: 1; height: 8 }
    Rows {
        visible: help.screenModel !== null
        T.Button {
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            ToviFocusRing {}
            objectName: "tourRow"
            x: 14
            width: parent.width - 28
            implicitHeight: 44
            Accessible.name: "操作教學"
            Accessible.description: ToviWords.text("Shows how to use Velnor Tovi on this computer.")
            onClicked: help.screenModel.tour.takeTour()
            contentItem: Text {
                text: "操作教學"
                verticalAlignment: Text.AlignVCenter
                font: ToviStyle.font(16)
                color: StreamPalette.accent
                textFormat: Text.PlainText
            }
            background: Item {}
        }
    }
    Footnote {
        visible: help.screenModel !== null
        text: "重看手指操作、快捷鍵與觸控板教學。"
        warning: false
        topSpace: 6
    }
    Item { width: 1; height: 8 }
    Rows {
        T.Button {
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            ToviFocusRing {}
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
