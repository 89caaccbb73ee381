// The list between the panel's header and its foot, in its fixed order; an entry whose
// condition fails is absent and leaves no gap. The places of the entries other parts of the app
// fill are marked where they belong: the screenshot and recording buttons, live annotation
// (before the switches), the file browser and then the file panel (after the microphone), the
// this-device section (after the stream group) and the tour replay (in the help rows).
import QtQuick
import Tovi.Interface
import Tovi.Screens
import Tovi.Features

Column {
    id: list
    required property var panel
    required property var screenModel
    // This device's section (ThisDeviceModel), or null: none.
    property var thisDevice: null
    readonly property var l: panel.list
    readonly property var c: panel.colour
    readonly property var markup: screenModel.markup
    width: parent ? parent.width : 0
    spacing: 0

    ButtonRow {
        objectName: "screenshotButton"
        visible: list.markup !== null
        text: "截圖與標註…"
        onClicked: list.markup.takeSnapshot(true)
    }
    CaptionText { objectName: "screenshotNotice"; text: list.markup ? list.markup.notice : "" }
    Item {
        objectName: "recordingRow"
        width: list.width
        height: 56
        ToviButton {
            objectName: "recordingButton"
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 28
            compact: true
            tone: list.l.recording ? "rose" : "sky"
            text: list.l.recording ? "停止錄影" : "錄製遠端畫面（無聲）"
            enabled: !(list.l.capturedMovie || false)
            onClicked: list.panel.toggleRecording()
        }
    }
    CaptionText { objectName: "mediaError"; text: list.l.mediaError || "" }
    ButtonRow {
        objectName: "annotateButton"
        visible: list.markup !== null && list.markup.canAnnotate
        text: "即時標註"
        onClicked: {
            list.markup.startAnnotating()
            list.screenModel.setSettings(false, true)
        }
    }
    SwitchRow {
        objectName: "showsShortcutBar"
        visible: list.l.showsShortcutBarShown || false
        height: visible ? implicitHeight : 0
        text: "顯示快捷鍵列"
        value: list.l.showsShortcutBar || false
        onToggled: on => list.panel.setSwitch("showsShortcutBar", on)
    }
    SwitchRow {
        objectName: "showsConnectionStats"
        text: "顯示即時連線資訊"
        value: list.l.showsConnectionStats || false
        onToggled: on => list.panel.setSwitch("showsConnectionStats", on)
    }
    SwitchRow {
        objectName: "actualPixels"
        text: "以原始像素顯示（1:1）"
        value: list.l.actualPixels || false
        onToggled: on => list.panel.setSwitch("actualPixels", on)
    }
    Item {
        visible: !(list.l.actualPixels || false)
        width: list.width
        height: visible ? Math.max(44, zoom.implicitHeight) : 0
        Text {
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            text: "畫面縮放"
            font: ToviStyle.font(16)
            color: StreamPalette.text
        }
        ToviChoicePicker {
            id: zoom
            objectName: "zoomPicker"
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            title: "畫面縮放"
            showsTitle: false
            choices: [["1×", 1.0], ["1.5×", 1.5], ["2×", 2.0], ["3×", 3.0]]
            selection: list.l.canvasZoom
            onChosen: value => {
                list.panel.setCanvasZoom(value)
                selection = Qt.binding(() => list.l.canvasZoom)
            }
        }
    }
    SwitchRow {
        objectName: "privacyScreen"
        visible: list.l.privacyShown || false
        height: visible ? implicitHeight : 0
        text: "隱私黑屏（遮蔽主機實體螢幕）"
        value: list.l.privacyScreen || false
        onToggled: on => list.panel.setPrivacyScreen(on)
    }
    MenuRow {
        visible: list.l.powerShown || false
        ToviHostActionsMenu { panel: list.panel }
    }
    CaptionText { objectName: "hostActionMessage"; visible: (list.l.powerShown && text.length > 0) || false; muted: true; text: list.l.hostActionMessage || "" }
    MenuRow {
        visible: list.l.displayMenuShown || false
        ToviDisplayMenu { panel: list.panel }
    }
    SwitchRow {
        objectName: "highRefreshOverVPN"
        visible: list.l.vpnHighRefreshShown || false
        height: visible ? implicitHeight : 0
        text: "VPN使用螢幕高更新率"
        value: list.l.highRefreshOverVPN || false
        onToggled: on => list.panel.setSwitch("highRefreshOverVPN", on)
    }
    Column {
        objectName: "colourGroup"
        width: list.width
        visible: list.c.shown || false
        SwitchRow {
            objectName: "fullColor"
            visible: !(list.c.picker || false)
            height: visible ? implicitHeight : 0
            text: "4:4:4 全色彩（高頻寬）"
            value: list.c.fullColor || false
            onToggled: on => list.panel.setFullColor(on)
        }
        AdaptiveRow {
            visible: list.c.picker || false
            height: visible ? implicitHeight : 0
            title: "色彩模式"
            ToviColorPicker { panel: list.panel; showsTitle: false }
        }
        CaptionText { visible: (list.c.picker && text.length > 0) || false; text: list.c.note || "" }
        CaptionText { objectName: "colourError"; text: list.c.error || "" }
    }
    SoundRows { panel: list.panel }
    FileBrowserEntry { panel: list.panel }
    // The file panel, while the session holds a file channel.
    FilePanel {
        objectName: "settingsFilePanel"
        readonly property bool shown: list.panel.files !== null && list.panel.files.present
        visible: shown
        x: 14
        width: list.width - 28
        height: shown ? implicitHeight : 0
        topPadding: 8
        bottomPadding: 8
        model: list.panel.files
    }
    ReadingControls {
        visible: list.screenModel.portraitLayout
        panel: list.panel
        screenModel: list.screenModel
    }
    Item { width: 1; height: 8 }
    StreamQualityRows { panel: list.panel }
    Loader {
        active: list.thisDevice !== null
        width: list.width
        sourceComponent: ThisDeviceSection {
            width: list.width
            device: list.thisDevice
            // The panel goes before the lock shows.
            close: () => list.screenModel.setSettings(false, true)
        }
    }
    HelpRows { screenModel: list.screenModel }
}
