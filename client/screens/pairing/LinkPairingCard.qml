// What the add area shows while a confirmed pairing link pairs: the Mac it pairs with and the
// pairing's progress, with no empty fields, until the picture comes or the pairing fails (then
// the add-a-Mac card takes its place, its problem in view). Esc and "取消" give up.
import QtQuick
import Tovi.Interface
import Tovi.Screens

Column {
    id: card
    required property var session
    required property string linkName
    signal close()
    spacing: 12
    objectName: "linkPairingCard"

    Text {
        objectName: "linkPairingTitle"
        width: card.width
        text: "與 " + card.linkName + " 配對"
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: ToviStyle.font(18)
        color: ToviStyle.ink(ToviStyle.dark)
        Accessible.role: Accessible.Heading
    }
    Row {
        spacing: 8
        visible: card.session.pairingKind !== "paired"
        height: Math.max(24, progress.implicitHeight)
        Accessible.role: Accessible.StaticText
        Accessible.name: progress.text
        BusyIndicatorDots { anchors.verticalCenter: parent.verticalCenter; Accessible.ignored: true }
        Text {
            id: progress
            objectName: "linkPairingProgress"
            Accessible.ignored: true
            anchors.verticalCenter: parent.verticalCenter
            width: card.width - 40
            text: card.session.pairingKind === "working" ? ToviWords.text(card.session.pairingText) : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: ToviStyle.font(16)
            color: ToviStyle.secondary(ToviStyle.dark)
        }
    }
    Text {
        visible: card.session.pairingKind === "paired"
        text: "\u2714 已配對 " + card.session.pairingText
        textFormat: Text.PlainText
        font: ToviStyle.font(16)
        color: ToviStyle.ink(ToviStyle.dark)
    }
    Item {
        objectName: "linkPairingCancel"
        width: cancelText.implicitWidth
        height: 44
        Accessible.role: Accessible.Button
        Accessible.name: cancelText.text
        Accessible.onPressAction: card.close()
        Text {
            id: cancelText
            anchors.verticalCenter: parent.verticalCenter
            text: "取消"
            font: ToviStyle.font(18)
            color: ToviStyle.ink(ToviStyle.dark)
        }
        MouseArea { anchors.fill: parent; onClicked: card.close() }
        activeFocusOnTab: true
        Keys.onReturnPressed: card.close()
        Keys.onEnterPressed: card.close()
        Keys.onSpacePressed: card.close()
        ToviFocusRing {}
    }
    EscapeKey { onTriggered: card.close() }
}
