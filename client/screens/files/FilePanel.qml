// The file panel over one file channel: send files or a folder, accept what the peer offers
// (a batch as a closed group of its items) into a folder, follow the transfer, cancel it; the
// chat and the call of the same channel below. The channel owns the transfer; the panel only
// shows its state and hands the pickers' results to the model.
import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Dialogs
import Tovi.Interface
import Tovi.Screens

Column {
    id: panel
    required property var model
    property bool dark: ToviStyle.dark
    // The call panel: on a channel that is not files-only, or where the owner's connection carries
    // calls (the files-only panel's).
    property bool carriesCall: !panel.model.filesOnly
    objectName: "filePanel"
    spacing: 8

    readonly property color ink: ToviStyle.ink(panel.dark)
    // What the chat and the call panels are made for: they are made again only when it changes.
    readonly property string chatKey: panel.model.supportsChat ? panel.model.channelID : ""
    readonly property QtObject callObject: panel.carriesCall ? panel.model.call : null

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
        // An offered batch: its items behind a closed group; later, the item's place in it.
        DisclosureGroup {
            objectName: "batchGroup"
            visible: panel.model.phase === "offered" && panel.model.batchItems.length > 0
            width: panel.width
            label: "本批共 " + panel.model.batchItems.length + " 項"
            color: panel.ink
            Repeater {
                model: panel.model.phase === "offered" ? panel.model.batchItems : []
                Row {
                    required property var modelData
                    required property int index
                    objectName: "batchItem:" + index
                    spacing: 8
                    FileKindIcon {
                        objectName: "batchIcon:" + modelData.folder
                        kind: modelData.folder ? "folder" : "doc"
                        color: panel.ink
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        width: panel.width - 60
                        text: modelData.name
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        font: ToviStyle.font(16)
                        color: panel.ink
                    }
                }
            }
        }
        Text {
            objectName: "batchPlace"
            visible: panel.model.phase !== "offered" && text.length > 0
            width: panel.width
            text: panel.model.batchLine
            textFormat: Text.PlainText
            font: ToviStyle.font(14)
            color: panel.ink
        }
        Row {
            width: panel.width
            spacing: 8
            FileKindIcon {
                objectName: "itemFolderIcon"
                visible: panel.model.isFolder && panel.model.phase !== "awaitingNextItem"
                kind: "folder"
                color: panel.ink
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                objectName: "fileItem"
                width: parent.width - (panel.model.isFolder ? 36 : 0)
                text: panel.model.itemLine
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                font: ToviStyle.font(16)
                color: panel.ink
            }
        }
        Text {
            objectName: "fileEntry"
            visible: text.length > 0 && panel.model.phase !== "awaitingNextItem"
            width: panel.width
            text: panel.model.entry
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            font: ToviStyle.font(14)
            color: panel.ink
        }
        Text {
            objectName: "fileQueue"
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
                text: panel.model.batchItems.length > 0 ? "全部接收至…" : "接收至…"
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

    // The chat, fresh for each channel.
    Repeater {
        model: panel.chatKey.length > 0 ? [panel.chatKey] : []
        ChatPanel {
            width: panel.width
            model: panel.model
            dark: panel.dark
        }
    }
    // The call, where the panel carries one (see `carriesCall`); each call has its own panel.
    Repeater {
        model: panel.callObject ? [panel.callObject] : []
        CallPanel {
            required property var modelData
            width: panel.width
            call: modelData
            dark: panel.dark
        }
    }

    FileDialog {
        id: filePicker
        objectName: "filePicker"
        title: "選擇檔案傳送…"
        fileMode: FileDialog.OpenFiles
        acceptLabel: "選擇"
        rejectLabel: "取消"
        currentFolder: panel.model.homeFolder
        onAccepted: panel.model.offer(selectedFiles)
    }
    ToviFolderPicker {
        id: folderPicker
        objectName: "folderPicker"
        // Sending a folder, or choosing where an offer goes.
        property bool sending: false
        title: sending ? "選擇資料夾傳送…" : "接收至…"
        acceptLabel: "選擇"
        rejectLabel: "取消"
        currentFolder: sending ? panel.model.homeFolder : panel.model.downloadsFolder
        onAccepted: sending ? panel.model.offer([selectedFolder]) : panel.model.acceptInto(selectedFolder)
    }
}
