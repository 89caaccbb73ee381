// The chat lines of a file channel and the field to write one: a group, closed at first, whose
// label counts the lines. The newest line is scrolled into view when the list shows and whenever
// a line arrives or leaves. Return in the field does not send.
import QtQuick
import QtQuick.Controls as Controls
import Tovi.Interface
import Tovi.Screens

DisclosureGroup {
    id: chat
    required property var model
    property bool dark: ToviStyle.dark
    readonly property color ink: ToviStyle.ink(chat.dark)
    readonly property var lines: chat.model.messages
    readonly property string lastID: lines.length > 0 ? lines[lines.length - 1].id : ""
    property alias draft: field.text
    objectName: "chatPanel"
    label: lines.length === 0 ? "會話訊息" : "會話訊息（" + lines.length + "）"
    color: ink

    Controls.ScrollView {
        id: scroller
        objectName: "chatList"
        visible: chat.lines.length > 0
        width: parent.width
        height: Math.min(160, list.implicitHeight)
        clip: true
        contentWidth: availableWidth
        Controls.ScrollBar.vertical.policy: Controls.ScrollBar.AsNeeded
        Column {
            id: list
            width: scroller.availableWidth
            spacing: 6
            Repeater {
                model: chat.lines
                Column {
                    required property var modelData
                    objectName: "chatLine:" + modelData.id
                    width: list.width
                    spacing: 2
                    Text {
                        width: parent.width
                        text: modelData.sender
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font: ToviStyle.font(14)
                        color: ToviStyle.secondary(chat.dark)
                    }
                    TextEdit {
                        width: parent.width
                        text: modelData.text
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        font: ToviStyle.font(16)
                        color: chat.ink
                        selectionColor: Qt.alpha(chat.ink, 0.3)
                        selectedTextColor: chat.ink
                    }
                }
            }
        }
        function toNewest() {
            const flick = scroller.contentItem
            flick.contentY = Math.max(0, flick.contentHeight - flick.height)
        }
    }
    // When the list first shows and whenever the last line changes.
    onLastIDChanged: Qt.callLater(scroller.toNewest)
    onExpandedChanged: if (expanded) Qt.callLater(scroller.toNewest)

    Row {
        width: parent.width
        spacing: 8
        Controls.TextField {
            id: field
            objectName: "chatField"
            width: parent.width - send.width - parent.spacing
            anchors.verticalCenter: parent.verticalCenter
            placeholderText: "輸入訊息"
            // Return sends, as the button does (and only when it could).
            onAccepted: if (send.enabled) send.clicked()
            font: ToviStyle.font(16)
            color: chat.ink
            placeholderTextColor: ToviStyle.secondary(chat.dark)
            selectionColor: Qt.alpha(chat.ink, 0.3)
            selectedTextColor: chat.ink
            // The kit's card under the scheme's ink, so typed text reads in either scheme.
            background: Rectangle {
                implicitHeight: 40
                color: ToviStyle.card(chat.dark)
                border.color: field.activeFocus ? (chat.dark ? "#8FD3FF" : "#1660C8") : ToviStyle.line(chat.dark)
                border.width: 2
            }
        }
        ToviButton {
            id: send
            objectName: "chatSend"
            text: "傳送"
            compact: true
            dark: chat.dark
            enabled: chat.model.chatSendable(field.text)
            onClicked: {
                chat.model.sendMessage(field.text)
                field.text = ""
            }
        }
    }
    Text {
        objectName: "chatTooLong"
        visible: chat.model.chatTooLong(field.text)
        width: parent.width
        text: "訊息太長，請分次傳送。"
        wrapMode: Text.Wrap
        font: ToviStyle.font(14)
        color: chat.ink
    }
}
