// The window's recording bar along the bottom edge, over whatever the window shows: a stop button
// while a recording runs, then save and discard for the finished movie. Saving opens a save
// dialog in the person's videos folder; the movie is moved there, not copied. A movie that a
// failure cut short says so above its buttons.
import QtQuick
import Tovi.Interface

Item {
    id: bar
    // RecordingBarModel
    required property var model
    readonly property bool shown: model.recording || model.hasMovie

    objectName: "recordingBar"
    implicitHeight: shown ? controls.implicitHeight + 12 : 0
    height: implicitHeight
    visible: shown

    // The controls exist only while there is something to offer.
    Loader {
        id: controls
        anchors.centerIn: parent
        active: bar.shown
        sourceComponent: Item {
            implicitWidth: stack.implicitWidth
            implicitHeight: stack.implicitHeight
            Rectangle {
                anchors.centerIn: parent
                width: stack.width + 12
                height: stack.height + 12
                radius: 10
                color: Qt.rgba(0.10, 0.12, 0.12, 0.78)
                border.color: Qt.rgba(1, 1, 1, 0.12)
            }
            Column {
                id: stack
                anchors.centerIn: parent
                spacing: 8
            Text {
                objectName: "recordingNote"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: !bar.model.recording && bar.model.hasMovie && bar.model.mediaError.length > 0
                width: Math.min(implicitWidth, 420)
                text: bar.model.mediaError
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: ToviStyle.font(14)
                color: "#FF9F0A"
            }
            Row {
                id: row
                anchors.horizontalCenter: parent.horizontalCenter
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
                    onClicked: saver.active = true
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
            }
        }
    }

    // Made only while saving, from its own file, so the dialog module is loaded only then; the
    // dialog opens when it is loaded and goes when it closes.
    Loader {
        id: saver
        active: false
        source: "SaveMovieDialog.qml"
        onLoaded: {
            item.model = bar.model
            item.done.connect(() => saver.active = false)
            item.open()
        }
    }
}
