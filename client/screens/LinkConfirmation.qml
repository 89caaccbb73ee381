// Asks the person to confirm a pairing link before the app pairs with it. It only shows the
// link and reports the choice; Esc refuses.
import QtQuick
import Tovi.Interface
import Tovi.Screens

Column {
    id: card
    required property string linkName
    required property string firstAddress
    signal pair()
    signal cancel()
    spacing: 10
    objectName: "linkConfirmation"
    focus: true
    Keys.onEscapePressed: card.cancel()

    Text {
        objectName: "linkTitle"
        width: card.width
        text: ConnectRules.linkTitle(card.linkName, card.firstAddress)
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: ToviStyle.font(18)
        color: ToviStyle.ink(ToviStyle.dark)
        Accessible.role: Accessible.Heading
    }
    Text {
        width: card.width
        text: "只使用你自己 Mac 上顯示的配對碼。"
        wrapMode: Text.Wrap
        font: ToviStyle.font(16)
        color: ToviStyle.secondary(ToviStyle.dark)
    }
    Row {
        spacing: 18
        Rectangle {
            objectName: "linkPair"
            width: Math.max(88, pairLabel.implicitWidth + 24)
            height: 44
            radius: 12
            color: ToviStyle.ink(ToviStyle.dark)
            Accessible.role: Accessible.Button
            Accessible.name: pairLabel.text
            Accessible.onPressAction: card.pair()
            Text {
                id: pairLabel
                anchors.centerIn: parent
                text: "配對並連線"
                font: ToviStyle.font(18)
                color: ToviStyle.dark ? "black" : "white"
            }
            MouseArea { anchors.fill: parent; onClicked: card.pair() }
        }
        Item {
            objectName: "linkCancel"
            width: cancelLabel.implicitWidth
            height: 44
            Accessible.role: Accessible.Button
            Accessible.name: cancelLabel.text
            Accessible.onPressAction: card.cancel()
            Text {
                id: cancelLabel
                anchors.verticalCenter: parent.verticalCenter
                text: "取消"
                font: ToviStyle.font(18)
                color: ToviStyle.ink(ToviStyle.dark)
            }
            MouseArea { anchors.fill: parent; onClicked: card.cancel() }
        }
    }
}
