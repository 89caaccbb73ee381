// Asks before a saved Mac is forgotten: its record is the one thing a slip must never cost.
// "忘記" confirms; "取消", Esc or a click beside the card keeps the Mac.
import QtQuick
import QtQuick.Controls as Controls
import Tovi.Interface
import Tovi.Screens

Controls.Popup {
    id: confirm
    property string name: ""
    signal confirmed()

    function ask(macName) {
        confirm.name = macName
        confirm.open()
    }

    objectName: "forgetConfirmation"
    parent: Controls.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(420, (parent ? parent.width : 420) - 40)
    modal: true
    focus: true
    padding: 0
    closePolicy: Controls.Popup.CloseOnEscape | Controls.Popup.CloseOnPressOutside
    Controls.Overlay.modal: Rectangle { color: "#80000000" }
    background: Item {}

    contentItem: ToviSurface {
        tone: "paper"
        Column {
            width: parent.width
            spacing: 16
            Text {
                objectName: "forgetTitle"
                width: parent.width
                text: "要忘記「" + confirm.name + "」嗎？"
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: ToviStyle.font(18)
                color: ToviStyle.ink(ToviStyle.dark)
            }
            Text {
                width: parent.width
                text: "這台電腦會刪除這台 Mac 的配對紀錄，之後要重新配對才能連線。"
                wrapMode: Text.Wrap
                font: ToviStyle.font(16)
                color: ToviStyle.secondary(ToviStyle.dark)
            }
            Row {
                spacing: 12
                ToviButton {
                    objectName: "forgetCancel"
                    text: "取消"
                    onClicked: confirm.close()
                }
                ToviButton {
                    objectName: "forgetConfirm"
                    text: "忘記"
                    tone: "rose"
                    onClicked: {
                        confirm.close()
                        confirm.confirmed()
                    }
                }
            }
        }
    }
}
