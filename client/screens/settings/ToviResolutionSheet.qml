// The sheet "主機螢幕解析度": the modes the Mac offers for the display streamed as its desktop,
// the one that suits this screen, the one in use and the one from before the connection. It asks
// for the list when it opens and again when the desktop display changes, and closes itself when
// the desktop is no longer streamed or the Mac stops taking input. A Mac that never answers
// leaves the progress row for as long as a settings change waits, then says so and offers to ask
// again.
import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Templates as T
import QtQuick.Window
import Tovi.Interface
import Tovi.Screens

SettingsSheet {
    id: sheet
    required property var panel
    readonly property var r: panel.resolution
    readonly property var fit: r.ready ? panel.fitMode(Screen.width * Screen.devicePixelRatio,
                                                        Screen.height * Screen.devicePixelRatio,
                                                        Screen.devicePixelRatio) : ({})
    property bool expired: false
    objectName: "resolutionSheet"
    title: "主機螢幕解析度"

    function ask() {
        expired = false
        panel.requestResolutions()
        wait.restart()
    }
    onOpened: ask()
    onClosed: wait.stop()
    // The Mac's answer time for a request, as the settings use it.
    Timer { id: wait; interval: sheet.r.timeoutMs || 4000; onTriggered: sheet.expired = !sheet.r.ready }
    readonly property bool canStay: r.open
    onCanStayChanged: if (!canStay && opened) close()
    readonly property int desktopID: r.desktop === undefined ? -1 : r.desktop
    onDesktopIDChanged: if (opened) Qt.callLater(ask)

    Flickable {
        anchors.fill: parent
        contentHeight: list.implicitHeight
        clip: true
        Controls.ScrollBar.vertical: Controls.ScrollBar { policy: Controls.ScrollBar.AsNeeded }
        Column {
            id: list
            width: parent.width
            spacing: 6

            Row {
                visible: !sheet.r.ready && !sheet.expired
                spacing: 8
                height: 44
                BusyIndicatorDots { anchors.verticalCenter: parent.verticalCenter }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "讀取顯示模式"
                    font: ToviStyle.font(16)
                    color: StreamPalette.muted
                }
            }
            Text {
                objectName: "resolutionExpired"
                visible: !sheet.r.ready && sheet.expired
                width: parent.width
                text: sheet.r.expiredText || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: ToviStyle.font(16)
                color: StreamPalette.text
            }
            Text {
                visible: sheet.r.ready && (sheet.r.error || "").length > 0
                width: parent.width
                text: sheet.r.error || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: ToviStyle.font(16)
                color: StreamPalette.text
            }
            ToviButton {
                objectName: "resolutionRetry"
                visible: (sheet.r.ready && (sheet.r.error || "").length > 0) || (!sheet.r.ready && sheet.expired)
                compact: true
                text: "重新讀取"
                onClicked: sheet.ask()
            }
            ToviButton {
                objectName: "resolutionFit"
                visible: sheet.fit.id !== undefined
                enabled: !sheet.fit.current
                text: sheet.fit.label || ""
                onClicked: sheet.panel.chooseResolution(sheet.fit.id)
            }
            Repeater {
                model: sheet.r.ready ? sheet.r.modes : []
                delegate: T.Button {
                    id: mode
                    Keys.onReturnPressed: mode.clicked()
                    Keys.onEnterPressed: mode.clicked()
                    ToviFocusRing {}
                    required property var modelData
                    objectName: "resolutionMode." + modelData.id
                    width: list.width
                    implicitHeight: 40
                    Accessible.name: modelData.label + (modelData.current ? "，使用中" : "")
                    onClicked: sheet.panel.chooseResolution(modelData.id)
                    background: ToviPixelPanel { tone: mode.hovered ? "sky" : "paper"; unit: 1; dark: ToviStyle.dark }
                    contentItem: Item {
                        Text {
                            x: 10
                            anchors.verticalCenter: parent.verticalCenter
                            text: mode.modelData.label
                            textFormat: Text.PlainText
                            font: ToviStyle.font(16)
                            color: StreamPalette.text
                        }
                        ToviPixelIcon {
                            visible: mode.modelData.current
                            anchors.right: parent.right
                            anchors.rightMargin: 10
                            anchors.verticalCenter: parent.verticalCenter
                            width: 16
                            height: 16
                            kind: "check"
                            color: StreamPalette.text
                        }
                    }
                }
            }
            ToviButton {
                objectName: "resolutionRestore"
                visible: sheet.r.ready && sheet.r.hasOriginal
                compact: true
                text: "還原連線前的解析度"
                onClicked: sheet.panel.chooseResolution(sheet.r.original)
            }
        }
    }
}
