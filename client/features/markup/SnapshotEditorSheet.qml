// The screenshot editor over the window: the captured picture fitted into the sheet, red freehand
// lines drawn over it, "復原" taking the last one back, "儲存 PNG…" saving the picture with its
// lines as a PNG file through the file dialog and "關閉" ending the editing. The sheet stays open
// after a save; an error line under the buttons says why a save failed.
import QtQuick
import QtQuick.Templates as T
import QtQuick.Dialogs
import Tovi.Interface
import Tovi.Features

T.Popup {
    id: sheet
    required property var editor
    // The sheet went (by "關閉", Esc or a click beside it).
    signal dismissed()
    parent: T.Overlay.overlay
    modal: true
    anchors.centerIn: parent
    width: parent ? Math.min(parent.width - 32, 1100) : 640
    height: parent ? parent.height - 32 : 480
    padding: 0
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    T.Overlay.modal: Rectangle { color: "#80000000" }
    Component.onCompleted: open()
    onClosed: dismissed()

    contentItem: Item {
        id: body
        objectName: "snapshotEditor"
        // The file dialog's answer: the picture with its lines goes to that file.
        function saveTo(file) {
            sheet.editor.exportTo(file)
        }
        Rectangle {
            id: panel
            objectName: "snapshotEditor.panel"
            anchors.fill: parent
            radius: 10
            color: ToviStyle.dark ? "#26282c" : "#f7f7f9"
            Column {
                id: column
                x: 16
                y: 16
                width: panel.width - 32
                height: panel.height - 32
                spacing: 10
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "畫面截圖與標註"
                    font: ToviStyle.font(17)
                    color: ToviStyle.dark ? "white" : "black"
                }
                ToviSnapshotPicture {
                    id: picture
                    objectName: "snapshotPicture"
                    editor: sheet.editor
                    width: column.width
                    height: column.height - y - buttons.height - (message.visible ? message.height + column.spacing : 0)
                            - column.spacing
                }
                // "復原" at the leading end, the save and close buttons at the trailing end.
                Item {
                    id: buttons
                    width: column.width
                    height: undo.height
                    ToviButton {
                        id: undo
                        objectName: "snapshotUndo"
                        compact: true
                        text: "復原"
                        enabled: sheet.editor !== null && sheet.editor.strokes > 0
                        onClicked: sheet.editor.undo()
                    }
                    Row {
                        anchors.right: parent.right
                        spacing: 8
                        ToviButton {
                            objectName: "snapshotSave"
                            compact: true
                            text: "儲存 PNG…"
                            onClicked: if (sheet.editor.prepareExport()) saveDialog.open()
                        }
                        ToviButton {
                            objectName: "snapshotClose"
                            compact: true
                            text: "關閉"
                            onClicked: sheet.close()
                        }
                    }
                }
                Text {
                    id: message
                    objectName: "snapshotMessage"
                    visible: text.length > 0
                    width: column.width
                    text: sheet.editor ? sheet.editor.message : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: ToviStyle.font(14)
                    color: ToviStyle.dark ? "white" : "black"
                }
            }
        }

        FileDialog {
            id: saveDialog
            objectName: "snapshotSaveDialog"
            title: "儲存 PNG…"
            fileMode: FileDialog.SaveFile
            acceptLabel: "儲存"
            rejectLabel: "取消"
            nameFilters: ["PNG (*.png)"]
            defaultSuffix: "png"
            selectedFile: sheet.editor ? sheet.editor.suggestedFile : ""
            onAccepted: body.saveTo(selectedFile)
        }
    }
}
