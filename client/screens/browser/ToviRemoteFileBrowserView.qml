// The Mac's file browser as a sheet over the window: its places, the running transfer with its
// progress and "取消", the problem line, the search field and the folder's items (a folder opens,
// a file downloads). A finished download opens the save sheet in the downloads folder; choosing a
// place moves it there, dismissing the save sheet keeps it in the downloads folder. Everything
// shown comes from the model; names from the Mac are plain text.
import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Dialogs
import QtQuick.Templates as T
import Tovi.Interface
import Tovi.Screens

T.Popup {
    id: sheet
    required property var browser
    parent: T.Overlay.overlay
    modal: true
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 40 : 560, 640)
    height: Math.min(parent ? parent.height - 60 : 560, 720)
    padding: 14
    closePolicy: T.Popup.CloseOnEscape
    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }
    background: ToviPixelPanel { tone: "paper"; unit: 3; dark: ToviStyle.dark }

    onOpened: browser.appear()
    onClosed: browser.closed()

    // A finished download waits for the person to choose its place.
    readonly property string downloaded: browser.downloadedName
    onDownloadedChanged: if (downloaded.length > 0) {
        savePicker.selectedFile = browser.downloadsFolder + "/" + encodeURIComponent(downloaded)
        savePicker.open()
    }

    contentItem: Item {
        objectName: "fileBrowserSheet"
        Accessible.role: Accessible.Dialog
        Accessible.name: sheet.browser.title
        // The bar: "關閉", the folder's name, refresh and upload.
        Item {
            id: bar
            width: parent.width
            height: 44
            ToviButton {
                id: closeButton
                objectName: "fileBrowserClose"
                anchors.verticalCenter: parent.verticalCenter
                compact: true
                text: "關閉"
                onClicked: sheet.close()
            }
            Text {
                objectName: "fileBrowserTitle"
                anchors.centerIn: parent
                width: parent.width - 2 * Math.max(closeButton.width, tools.width) - 16
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideMiddle
                text: sheet.browser.title
                textFormat: Text.PlainText
                font: ToviStyle.font(18)
                color: StreamPalette.text
                Accessible.role: Accessible.Heading
            }
            Row {
                id: tools
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                ToviButton {
                    objectName: "fileBrowserRefresh"
                    compact: true
                    text: "↻"
                    Accessible.name: "重新整理"
                    onClicked: sheet.browser.refresh()
                }
                ToviButton {
                    objectName: "fileBrowserUpload"
                    compact: true
                    text: "上傳"
                    enabled: sheet.browser.hasFolder && !sheet.browser.transferring
                    onClicked: uploadPicker.open()
                }
            }
        }

        Column {
            id: top
            anchors.top: bar.bottom
            anchors.topMargin: 8
            width: parent.width
            spacing: 0

            // The Mac's places.
            Flickable {
                visible: sheet.browser.roots.length > 0
                width: parent.width
                height: visible ? rootRow.height + 16 : 0
                contentWidth: rootRow.width
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                Row {
                    id: rootRow
                    y: 8
                    spacing: 8
                    Repeater {
                        model: sheet.browser.roots
                        ToviButton {
                            required property var modelData
                            required property int index
                            objectName: "fileBrowserRoot" + index
                            compact: true
                            text: modelData.title
                            tone: modelData.current ? "mint" : "paper"
                            onClicked: sheet.browser.openRoot(index)
                        }
                    }
                }
            }

            // The running transfer.
            Rectangle {
                objectName: "fileBrowserTransfer"
                visible: sheet.browser.transferring
                width: parent.width
                height: visible ? transferColumn.implicitHeight + 16 : 0
                color: Qt.alpha(StreamPalette.text, 0.08)
                Column {
                    id: transferColumn
                    x: 8
                    y: 8
                    width: parent.width - 16
                    spacing: 6
                    Item {
                        width: parent.width
                        height: Math.max(label.implicitHeight, cancelButton.implicitHeight)
                        Text {
                            id: label
                            objectName: "fileBrowserTransferLabel"
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - cancelButton.width - 8
                            text: sheet.browser.transferLabel
                            textFormat: Text.PlainText
                            elide: Text.ElideMiddle
                            maximumLineCount: 1
                            font: ToviStyle.font(13)
                            color: StreamPalette.text
                        }
                        ToviButton {
                            id: cancelButton
                            objectName: "fileBrowserCancel"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            compact: true
                            text: "取消"
                            onClicked: sheet.browser.cancel()
                        }
                    }
                    Controls.ProgressBar {
                        objectName: "fileBrowserProgress"
                        width: parent.width
                        palette.dark: StreamPalette.text
                        palette.midlight: Qt.alpha(StreamPalette.text, 0.25)
                        from: 0
                        to: 1
                        value: sheet.browser.progress
                    }
                }
            }

            Text {
                objectName: "fileBrowserError"
                visible: text.length > 0
                width: parent.width
                topPadding: 6
                bottomPadding: 6
                text: sheet.browser.error
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: ToviStyle.font(13)
                color: "#FF9500"
            }
            Text {
                objectName: "fileBrowserNote"
                visible: text.length > 0
                width: parent.width
                topPadding: 6
                bottomPadding: 6
                text: sheet.browser.note
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: ToviStyle.font(13)
                color: StreamPalette.muted
            }

            Controls.TextField {
                objectName: "fileBrowserSearch"
                width: parent.width
                text: sheet.browser.searchText
                onTextEdited: sheet.browser.searchText = text
                placeholderText: "搜尋此資料夾"
                placeholderTextColor: StreamPalette.muted
                color: StreamPalette.text
                font: ToviStyle.font(16)
                padding: 10
                background: ToviPixelPanel { tone: "sky"; unit: 2; dark: ToviStyle.dark }
            }
            Item { width: 1; height: 8 }
        }

        // The folder.
        Flickable {
            id: scroller
            objectName: "fileBrowserList"
            anchors.top: top.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            contentHeight: list.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Controls.ScrollBar.vertical: Controls.ScrollBar { policy: Controls.ScrollBar.AsNeeded }
            Column {
                id: list
                width: scroller.width
                spacing: 0

                BrowserRow {
                    objectName: "fileBrowserParent"
                    visible: sheet.browser.hasParent
                    folder: true
                    name: "上一層資料夾"
                    upward: true
                    onClicked: sheet.browser.openParent()
                }
                Repeater {
                    model: sheet.browser.spinning ? [] : sheet.browser.shown
                    BrowserRow {
                        required property var modelData
                        objectName: "fileBrowserEntry" + modelData.index
                        folder: modelData.folder
                        name: modelData.name
                        subtitle: modelData.subtitle
                        // Files wait while a transfer runs; folders stay open to walk.
                        enabled: modelData.folder || !sheet.browser.transferring
                        onClicked: sheet.browser.openEntry(modelData.index)
                    }
                }
                Text {
                    objectName: "fileBrowserEmpty"
                    visible: !sheet.browser.spinning && sheet.browser.shown.length === 0
                    width: parent.width
                    topPadding: 14
                    horizontalAlignment: Text.AlignHCenter
                    text: sheet.browser.emptyText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: ToviStyle.font(15)
                    color: StreamPalette.muted
                }
                Row {
                    objectName: "fileBrowserLoading"
                    visible: sheet.browser.spinning
                    spacing: 8
                    height: visible ? 44 : 0
                    anchors.horizontalCenter: parent.horizontalCenter
                    BusyIndicatorDots { anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "讀取 Mac 資料夾…"
                        font: ToviStyle.font(15)
                        color: StreamPalette.muted
                    }
                }
            }
        }
    }

    FileDialog {
        id: uploadPicker
        objectName: "fileBrowserUploadPicker"
        title: "上傳到 " + sheet.browser.title
        fileMode: FileDialog.OpenFile
        acceptLabel: "選擇"
        rejectLabel: "取消"
        currentFolder: sheet.browser.homeFolder
        onAccepted: sheet.browser.upload(selectedFile)
    }
    FileDialog {
        id: savePicker
        objectName: "fileBrowserSavePicker"
        title: "儲存下載的檔案"
        fileMode: FileDialog.SaveFile
        acceptLabel: "儲存"
        rejectLabel: "取消"
        currentFolder: sheet.browser.downloadsFolder
        onAccepted: sheet.browser.saveDownloaded(selectedFile)
        // A dismissed save sheet is a cancel: the download stays, in the downloads folder.
        onRejected: sheet.browser.keepDownloaded()
    }
}
