// Whether this computer can reach the Mac from away: already set up, can pair now (the button
// opens the pairing overlay over the running stream), or the Mac must be set up first.
import QtQuick
import QtQuick.Templates as T
import Tovi.Interface
import Tovi.Screens

Column {
    id: section
    required property var panel
    readonly property var a: panel.away
    width: parent ? parent.width : 0
    visible: a.shown || false
    objectName: "awaySection"

    Text {
        x: 14
        topPadding: 6
        bottomPadding: 6
        text: "外出連線"
        font: ToviStyle.font(13)
        color: StreamPalette.muted
        Accessible.role: Accessible.Heading
    }
    Rows {
        visible: section.a.state === "paired"
        height: visible ? implicitHeight : 0
        Text {
            x: 14
            width: parent.width - 28
            height: 44
            verticalAlignment: Text.AlignVCenter
            text: "✔ 已配對"
            font: ToviStyle.font(16)
            color: StreamPalette.text
        }
    }
    Rows {
        visible: section.a.state === "canPair"
        height: visible ? implicitHeight : 0
        T.Button {
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            ToviFocusRing {}
            objectName: "pairThisDevice"
            x: 14
            width: parent.width - 28
            implicitHeight: 44
            onClicked: section.panel.pairThisDevice()
            contentItem: Text {
                text: section.a.pairTitle || ""
                verticalAlignment: Text.AlignVCenter
                font: ToviStyle.font(16)
                color: StreamPalette.accent
            }
            background: Item {}
        }
    }
    Footnote { objectName: "awayNote"; text: section.a.note || ""; topSpace: 6 }
}
