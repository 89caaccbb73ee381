// The file panel over one file channel: send files or a folder, accept what the peer offers
// into a folder, follow the transfer, cancel it. The channel owns the transfer; the panel only
// shows its state and hands the pickers' results to the model.
import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Dialogs
import Tovi.Interface

Column {
    id: panel
    required property var model
    property bool dark: ToviStyle.dark
    objectName: "filePanel"
    spacing: 8

    readonly property color ink: ToviStyle.ink(panel.dark)

    Text {
        objectName: "fileTitle"
        width: panel.width
        text: panel.model.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font: ToviStyle.font(18)
        color: panel.ink
    }

    // The start block, while nothing moves.
    Column {
        visible: panel.model.phase === "idle"
        width: panel.width
        spacing: 8
        ToviButton {
            objectName: "sendFiles"
            text: "選擇檔案傳送…"
            dark: panel.dark
            onClicked: {
                panel.model.clearError()
                filePicker.open()
            }
        }
        ToviButton {
            objectName: "sendFolder"
            visible: panel.model.supportsFolders
            text: "選擇資料夾傳送…"
            dark: panel.dark
            onClicked: {
                panel.model.clearError()
                folderPicker.sending = true
                folderPicker.open()
            }
        }
        Text {
            objectName: "fileNote"
            visible: text.length > 0
            width: panel.width
            text: panel.model.note
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: ToviStyle.font(16)
            color: panel.ink
        }
    }

    // The transfer block.
    Column {
        visible: panel.model.phase !== "idle"
        width: panel.width
        spacing: 8
        Text {
            visible: text.length > 0
            width: panel.width
            text: panel.model.batchLine
            textFormat: Text.PlainText
            font: ToviStyle.font(14)
            color: panel.ink
        }
        Repeater {
            model: panel.model.phase === "offered" ? panel.model.batchNames : []
            Text {
                required property string modelData
                width: panel.width
                text: "• " + modelData
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                font: ToviStyle.font(14)
                color: panel.ink
            }
        }
        Text {
            objectName: "fileItem"
            width: panel.width
            text: panel.model.itemLine
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            font: ToviStyle.font(16)
            color: panel.ink
        }
        Text {
            visible: text.length > 0
            width: panel.width
            text: panel.model.entry
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            font: ToviStyle.font(14)
            color: panel.ink
        }
        Text {
            visible: text.length > 0
            width: panel.width
            text: panel.model.queueLine
            textFormat: Text.PlainText
            font: ToviStyle.font(14)
            color: panel.ink
        }
        Row {
            spacing: 12
            ToviButton {
                objectName: "acceptOffer"
                visible: panel.model.phase === "offered"
                text: panel.model.batchLine.length > 0 ? "全部接收至…" : "接收至…"
                tone: "mint"
                dark: panel.dark
                onClicked: {
                    panel.model.beginAccept()
                    folderPicker.sending = false
                    folderPicker.open()
                }
            }
            Text {
                visible: panel.model.phase === "waiting"
                anchors.verticalCenter: parent.verticalCenter
                text: "等待對方接收"
                font: ToviStyle.font(16)
                color: panel.ink
            }
            Controls.ProgressBar {
                objectName: "fileProgress"
                visible: panel.model.phase === "sending" || panel.model.phase === "receiving"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(320, panel.width / 2)
                // The fill in the text colour over a faint track, seen in either scheme.
                palette.dark: panel.ink
                palette.midlight: Qt.alpha(panel.ink, 0.25)
                from: 0
                to: 1
                value: panel.model.progress
            }
            ToviButton {
                objectName: "cancelTransfer"
                text: "取消"
                dark: panel.dark
                onClicked: panel.model.cancel()
            }
        }
    }

    Text {
        objectName: "fileError"
        visible: text.length > 0
        width: panel.width
        text: panel.model.errorText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: ToviStyle.font(14)
        color: panel.ink
    }

    FileDialog {
        id: filePicker
        objectName: "filePicker"
        title: "選擇檔案傳送…"
        fileMode: FileDialog.OpenFiles
        onAccepted: panel.model.offer(selectedFiles)
    }
    FolderDialog {
        id: folderPicker
        objectName: "folderPicker"
        // Sending a folder, or choosing where an offer goes.
        property bool sending: false
        title: sending ? "選擇資料夾傳送…" : "接收至…"
        onAccepted: sending ? panel.model.offer([selectedFolder]) : panel.model.acceptInto(selectedFolder)
    }
}
