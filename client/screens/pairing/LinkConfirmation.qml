// Asks the person to confirm a pairing link before the app pairs with it. It only shows the
// link and reports the choice; Esc refuses. The card takes the keyboard when it comes: Return
// alone pairs (the card's primary action), Tab reaches "配對並連線" and then "取消", and Return,
// Enter or Space presses the one that has the focus.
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
    // Whatever had the keyboard before, the card has it now, and its first Tab (or Shift+Tab)
    // reaches its own buttons before anything else on the screen.
    Component.onCompleted: card.forceActiveFocus()
    Keys.onTabPressed: pairButton.forceActiveFocus(Qt.TabFocusReason)
    Keys.onBacktabPressed: cancelButton.forceActiveFocus(Qt.BacktabFocusReason)
    Keys.onEscapePressed: card.cancel()
    Keys.onReturnPressed: card.pair()
    Keys.onEnterPressed: card.pair()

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
    // The ring around the button that has the keyboard.
    component FocusRing: Rectangle {
        property bool shown: false
        visible: shown
        anchors.fill: parent
        anchors.margins: -3
        color: "transparent"
        border.width: 2
        border.color: ToviStyle.ink(ToviStyle.dark)
    }

    Row {
        spacing: 18
        Rectangle {
            id: pairButton
            objectName: "linkPair"
            width: Math.max(88, pairLabel.implicitWidth + 24)
            height: 44
            radius: 12
            color: ToviStyle.ink(ToviStyle.dark)
            activeFocusOnTab: true
            KeyNavigation.tab: cancelButton
            Keys.onReturnPressed: card.pair()
            Keys.onEnterPressed: card.pair()
            Keys.onSpacePressed: card.pair()
            Accessible.role: Accessible.Button
            Accessible.name: pairLabel.text
            Accessible.onPressAction: card.pair()
            FocusRing { shown: pairButton.activeFocus; radius: 15 }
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
            id: cancelButton
            objectName: "linkCancel"
            width: cancelLabel.implicitWidth
            height: 44
            activeFocusOnTab: true
            Keys.onReturnPressed: card.cancel()
            Keys.onEnterPressed: card.cancel()
            Keys.onSpacePressed: card.cancel()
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
            FocusRing { shown: cancelButton.activeFocus; radius: 6 }
            MouseArea { anchors.fill: parent; onClicked: card.cancel() }
        }
    }
}
