// Records the camera pictures of a broadcast into a silent movie: one button (stop while
// recording; record, after choosing a folder, while the sharer allows it and a picture is
// shown) and the last recording's outcome below it. The receiver's run identifier is taken
// when the person asks, so a folder chosen after the broadcast ended or restarted starts nothing.
import QtQuick
import Tovi.Interface

Column {
    id: controls
    required property var receiver
    property bool dark: ToviStyle.dark
    // The folder importer is open, and the run it was opened for.
    property bool choosing: false
    property string session: ""
    readonly property alias importer: importer

    spacing: 8

    ToviButton {
        objectName: "mirrorStopRecording"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: controls.receiver.recordingCamera
        text: "停止攝影機錄影"
        tone: "rose"
        dark: controls.dark
        onClicked: controls.receiver.stopRecordingCamera()
    }
    ToviButton {
        objectName: "mirrorRecord"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: !controls.receiver.recordingCamera && controls.receiver.permitsCameraRecording
                 && controls.receiver.picture
        enabled: !controls.receiver.savingCameraMovie
        text: "錄製分享的攝影機（無聲）…"
        dark: controls.dark
        onClicked: {
            controls.session = controls.receiver.sessionID
            controls.choosing = true
            importer.open()
        }
    }
    Text {
        objectName: "mirrorMovieResult"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: controls.receiver.movieResult.length > 0
        text: controls.receiver.movieResult
        textFormat: Text.PlainText
        font: ToviStyle.font(13)
        color: ToviStyle.secondary(controls.dark)
    }

    ToviFolderPicker {
        id: importer
        objectName: "mirrorFolderImporter"
        title: "錄製至…"
        acceptLabel: "選擇"
        rejectLabel: "取消"
        currentFolder: controls.receiver.moviesFolder
        onAccepted: controls.finish(selectedFolder)
        onRejected: controls.finish("")
    }
    // Whatever the importer returned, the remembered run is forgotten.
    function finish(folder) {
        const session = controls.session
        controls.session = ""
        controls.choosing = false
        if (session.length > 0 && folder.toString().length > 0) controls.receiver.recordCamera(folder, session)
    }
}
