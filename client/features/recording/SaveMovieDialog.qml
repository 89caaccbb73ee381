// The save dialog of a finished recording: in the person's videos folder, with the movie's name;
// the chosen place is handed to the recording bar's model, which moves the movie there.
import QtQuick
import QtQuick.Dialogs

FileDialog {
    id: dialog
    // RecordingBarModel
    property var model: null
    signal done()

    objectName: "saveMovieDialog"
    title: "儲存錄影"
    fileMode: FileDialog.SaveFile
    acceptLabel: "儲存"
    rejectLabel: "取消"
    nameFilters: ["QuickTime 影片 (*.mov)"]
    onModelChanged: if (model) {
        currentFolder = model.prepareVideosFolder()
        selectedFile = model.suggestedFile
    }
    onAccepted: {
        dialog.model.save(selectedFile)
        dialog.done()
    }
    onRejected: dialog.done()
}
