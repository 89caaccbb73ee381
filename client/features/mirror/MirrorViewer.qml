// The window's screen-mirror viewer, over the window's content: the broadcast's picture on the
// display path, the status line, the invitation while this computer waits for a sharer, the
// sound switch and the camera recording controls. Opened from the app's menu, or by a viewing
// link opened from the desktop (which starts watching at once).
import QtQuick
import QtQuick.Controls as Controls
import Tovi.Interface
import Tovi.Video
import Tovi.Features

Rectangle {
    id: viewer
    required property var receiver
    signal closed()

    readonly property bool dark: true
    color: ToviStyle.canvas(dark)
    MouseArea { anchors.fill: parent } // nothing reaches the content beneath
    ToviBackdrop { anchors.fill: parent; dark: viewer.dark }
    Keys.onEscapePressed: closeButton.clicked()

    // The controls on a card, centred at the top like the other sheets; the picture below it.
    ToviSurface {
        id: card
        objectName: "mirrorCard"
        anchors { top: parent.top; topMargin: 20; horizontalCenter: parent.horizontalCenter }
        width: Math.min(680, parent.width - 40)
        height: header.height + 40
        tone: "paper"
        dark: viewer.dark
        Column {
            id: header
            width: parent.width
            spacing: 10
            Item {
                width: parent.width
                height: closeButton.height
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "螢幕廣播"
                    font: ToviStyle.font(22)
                    color: ToviStyle.ink(viewer.dark)
                }
                ToviButton {
                    id: closeButton
                    objectName: "mirrorClose"
                    anchors.right: parent.right
                    compact: true
                    dark: viewer.dark
                    text: "關閉"
                    onClicked: {
                        viewer.receiver.stop()
                        viewer.closed()
                    }
                }
            }
            // Watching: the sharer's viewing code. Listening: one of this computer's VPN addresses.
            Row {
                spacing: 10
                visible: !viewer.receiver.active
                Controls.TextField {
                    id: code
                    objectName: "mirrorCode"
                    width: header.width - watchButton.width - 10
                    placeholderText: "貼上觀看邀請"
                    font: ToviStyle.font(15)
                    onAccepted: viewer.receiver.watch(text)
                }
                ToviButton {
                    id: watchButton
                    objectName: "mirrorWatch"
                    compact: true
                    dark: viewer.dark
                    tone: "mint"
                    text: "觀看"
                    onClicked: viewer.receiver.watch(code.text)
                }
            }
            Row {
                spacing: 10
                visible: !viewer.receiver.active
                Controls.ComboBox {
                    id: hostChoice
                    objectName: "mirrorHost"
                    width: 240
                    model: viewer.receiver.hosts
                    visible: count > 0
                }
                ToviToggle {
                    id: withAudio
                    objectName: "mirrorWithAudio"
                    visible: hostChoice.count > 0
                    dark: viewer.dark
                    text: "一併接收聲音"
                }
                ToviButton {
                    objectName: "mirrorListen"
                    visible: hostChoice.count > 0
                    compact: true
                    dark: viewer.dark
                    text: "等待廣播"
                    onClicked: viewer.receiver.start(hostChoice.currentText, withAudio.checked)
                }
                Text {
                    visible: hostChoice.count === 0
                    text: "這台電腦沒有 Tailscale 位址，無法等待廣播。"
                    font: ToviStyle.font(14)
                    color: ToviStyle.secondary(viewer.dark)
                }
            }
            Text {
                objectName: "mirrorStatus"
                width: parent.width
                visible: text.length > 0
                text: viewer.receiver.status
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: ToviStyle.font(16)
                color: ToviStyle.ink(viewer.dark)
            }
            // The invitation to hand to the sharing device (selectable, to copy).
            Controls.TextField {
                objectName: "mirrorInvite"
                width: parent.width
                visible: viewer.receiver.invite.length > 0
                readOnly: true
                selectByMouse: true
                text: viewer.receiver.invite
                font: ToviStyle.fixedFont(13)
            }
            Row {
                spacing: 16
                visible: viewer.receiver.active
                ToviToggle {
                    objectName: "mirrorPlaysAudio"
                    visible: viewer.receiver.supportsAudio
                    dark: viewer.dark
                    text: "播放聲音"
                    checked: viewer.receiver.playsAudio
                    onToggled: {
                        viewer.receiver.playsAudio = checked
                        checked = Qt.binding(() => viewer.receiver.playsAudio)
                    }
                }
                ToviButton {
                    objectName: "mirrorEnd"
                    compact: true
                    dark: viewer.dark
                    text: "結束"
                    onClicked: viewer.receiver.stop()
                }
            }
        }
    }

    HEVCDisplayView {
        objectName: "mirrorPicture"
        anchors { top: card.bottom; left: parent.left; right: parent.right; bottom: recording.top; margins: 20 }
        visible: viewer.receiver.picture && !still.shown
        stream: viewer.receiver.stream
    }
    // PNG and JPEG stills, drawn in the same place.
    MirrorStillPicture {
        id: still
        objectName: "mirrorStill"
        anchors { top: card.bottom; left: parent.left; right: parent.right; bottom: recording.top; margins: 20 }
        visible: viewer.receiver.picture && shown
        receiver: viewer.receiver
    }

    ToviMirrorRecordingControls {
        id: recording
        objectName: "mirrorRecordingControls"
        anchors { bottom: parent.bottom; horizontalCenter: parent.horizontalCenter; bottomMargin: 20 }
        receiver: viewer.receiver
        dark: viewer.dark
    }
}
