// The window's recording bar along the bottom edge, over whatever the window shows: a stop button
// while a recording runs, then save and discard for the finished movie. Saving opens a save
// dialog in the person's videos folder; the movie is moved there, not copied.
import QtQuick
import QtQuick.Dialogs
import Tovi.Interface

Item {
    id: bar
    // RecordingBarModel
    required property var model
    readonly property bool shown: model.recording || model.hasMovie

    objectName: "recordingBar"
    implicitHeight: shown ? row.implicitHeight + 12 : 0
    height: implicitHeight
    visible: shown

    Rectangle {
        anchors.centerIn: row
        width: row.width + 12
        height: row.height + 12
        radius: 10
        color: Qt.rgba(0.10, 0.12, 0.12, 0.78)
        border.color: Qt.rgba(1, 1, 1, 0.12)
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 12
        ToviButton {
            objectName: "stopRecording"
            visible: bar.model.recording
            compact: true
            dark: true
            tone: "rose"
            text: "● 停止錄影"
            onClicked: bar.model.toggle()
        }
        ToviButton {
            objectName: "saveMovie"
            visible: !bar.model.recording && bar.model.hasMovie
            compact: true
            dark: true
            tone: "mint"
            text: "儲存錄影…"
            onClicked: {
                saveDialog.currentFolder = bar.model.prepareVideosFolder()
                saveDialog.selectedFile = bar.model.suggestedFile
                saveDialog.open()
            }
        }
        ToviButton {
            objectName: "discardMovie"
            visible: !bar.model.recording && bar.model.hasMovie
            compact: true
            dark: true
            text: "捨棄"
            // The movie shown when the bar was drawn.
            property url shownMovie: bar.model.movie
            onClicked: bar.model.discard(shownMovie)
        }
    }

    FileDialog {
        id: saveDialog
        objectName: "saveMovieDialog"
        title: "儲存錄影"
        fileMode: FileDialog.SaveFile
        acceptLabel: "儲存"
        rejectLabel: "取消"
        nameFilters: ["QuickTime 影片 (*.mov)"]
        onAccepted: bar.model.save(selectedFile)
    }
}
