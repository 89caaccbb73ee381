// The device-to-device call of a file channel: the peer's camera, the recording of it, the
// microphone and camera switches once both ends are in, and the invite, accept or end button.
// Leaving the screen ends a joined call (the program going to the background does too, through
// the session); the screen laid out anew for another window shape does not.
import QtQuick
import Tovi.Interface
import Tovi.Screens

Column {
    id: panel
    required property var call
    property bool dark: ToviStyle.dark
    readonly property color ink: ToviStyle.ink(panel.dark)
    objectName: "callPanel"
    spacing: 8

    Component.onCompleted: if (panel.call) panel.call.viewShown()
    Component.onDestruction: if (panel.call) panel.call.viewGone()

    CallPictureItem {
        objectName: "callPicture"
        visible: panel.call.hasPicture
        image: panel.call.picture
        readonly property real aspect: implicitWidth > 0 ? implicitHeight / implicitWidth : 0
        // As wide as the panel, at most 200 high, the picture's shape kept.
        width: Math.min(panel.width, aspect > 0 ? 200 / aspect : panel.width)
        height: visible ? Math.min(200, panel.width * aspect) : 0
        Accessible.role: Accessible.Graphic
        Accessible.name: "對方分享的攝影機"
    }
    // This device's own camera, small, while it is shared.
    CallPictureItem {
        objectName: "callPreview"
        visible: panel.call.hasPreview
        image: panel.call.preview
        readonly property real aspect: implicitWidth > 0 ? implicitHeight / implicitWidth : 0
        width: Math.min(120, panel.width)
        height: visible ? width * aspect : 0
        Accessible.ignored: true
    }
    Row {
        visible: panel.call.peerRecordingCamera
        spacing: 8
        FileKindIcon { kind: "record"; color: "#d83a2e"; anchors.verticalCenter: parent.verticalCenter }
        Text {
            text: "對方正在錄製你的攝影機"
            font: ToviStyle.font(16)
            color: panel.ink
        }
    }
    ToviButton {
        objectName: "stopCameraRecording"
        visible: panel.call.recordingCamera
        text: "停止攝影機錄影"
        compact: true
        dark: panel.dark
        onClicked: panel.call.stopRecording()
    }
    ToviButton {
        objectName: "recordCamera"
        visible: !panel.call.recordingCamera && panel.call.hasPicture && panel.call.connected
                 && panel.call.supportsCameraRecording
        enabled: !panel.call.savingCameraMovie
        text: "錄製對方攝影機（無聲）…"
        compact: true
        dark: panel.dark
        onClicked: {
            panel.call.beginRecording()
            movieFolder.open()
        }
    }
    Text {
        objectName: "cameraMovieSaved"
        visible: panel.call.cameraMovieName.length > 0
        width: panel.width
        text: "已儲存 " + panel.call.cameraMovieName
        textFormat: Text.PlainText
        elide: Text.ElideMiddle
        font: ToviStyle.font(14)
        color: panel.ink
    }
    Row {
        visible: panel.call.connected
        spacing: 12
        ToviButton {
            objectName: "callMicrophone"
            text: panel.call.mic ? "關閉麥克風" : "開啟麥克風"
            compact: true
            dark: panel.dark
            onClicked: panel.call.toggleMicrophone()
        }
        ToviButton {
            objectName: "callCamera"
            text: panel.call.camera ? "關閉攝影機" : "分享攝影機"
            compact: true
            dark: panel.dark
            onClicked: panel.call.toggleCamera()
        }
    }
    Text {
        visible: panel.call.joined && !panel.call.connected
        text: "等待對方加入通話"
        font: ToviStyle.font(16)
        color: panel.ink
    }
    ToviButton {
        objectName: "callJoin"
        text: panel.call.joined ? "結束通話" : panel.call.peerJoined ? "接受通話" : "邀請語音／視訊通話"
        tone: panel.call.joined ? "paper" : "mint"
        compact: true
        dark: panel.dark
        onClicked: panel.call.joined ? panel.call.leave() : panel.call.join()
    }
    Text {
        objectName: "callProblem"
        visible: text.length > 0
        width: panel.width
        text: panel.call.problem
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: ToviStyle.font(14)
        color: panel.ink
    }

    ToviFolderPicker {
        id: movieFolder
        objectName: "movieFolderPicker"
        title: "錄製對方攝影機（無聲）…"
        acceptLabel: "選擇"
        rejectLabel: "取消"
        currentFolder: panel.call.moviesFolder
        onAccepted: panel.call.recordInto(selectedFolder)
        onRejected: panel.call.recordInto("")
    }
}
