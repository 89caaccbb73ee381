// The Mac's stream settings: before the first report a waiting row (or, 2 s after connecting,
// the note that the Mac's Tovi needs an update); afterwards the callouts, the quality, capture
// scale and frame-rate rows with their notes, the speed, virtual-screen and direct switches, and
// the away-from-home section. Every control shows the ledger's value and only asks for a change.
import QtQuick
import Tovi.Interface
import Tovi.Screens

Column {
    id: group
    required property var panel
    readonly property var s: panel.stream
    width: parent ? parent.width : 0

    Row {
        objectName: "settingsWaiting"
        visible: group.s.state === "waiting"
        x: 4
        height: 44
        spacing: 8
        BusyIndicatorDots { anchors.verticalCenter: parent.verticalCenter }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "正在取得 Mac 設定…"
            font: ToviStyle.font(14)
            color: StreamPalette.muted
        }
    }
    Text {
        objectName: "settingsUpdateNote"
        visible: group.s.state === "update"
        x: 4
        width: group.width - 8
        topPadding: 10
        bottomPadding: 10
        text: "⬇ " + (group.s.updateText || "")
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: ToviStyle.font(16)
        color: StreamPalette.text
    }

    Column {
        width: group.width
        visible: group.s.state === "ready"
        Repeater {
            model: group.s.callouts || []
            Callout {
                required property var modelData
                objectName: "settingsCallout"
                text: modelData.text
                hasButton: modelData.button
                buttonTitle: modelData.title || ""
                buttonSpoken: modelData.spoken || ""
                onPressed: group.panel.applyCallout(modelData.index)
            }
        }
        Rows {
            objectName: "streamRows"
            AdaptiveRow {
                title: "畫質"
                pending: group.s.bitratePending || false
                ToviChoicePicker {
                    objectName: "qualityPicker"
                    title: "畫質"
                    showsTitle: false
                    choices: group.s.qualityChoices || []
                    selection: group.s.bitrate
                    onChosen: value => {
                        group.panel.setBitrate(value)
                        selection = Qt.binding(() => group.s.bitrate)
                    }
                }
            }
            RowDivider {}
            AdaptiveRow {
                title: "解析度"
                pending: group.s.captureScalePending || false
                ToviSegmentPicker {
                    objectName: "scalePicker"
                    title: "解析度"
                    showsTitle: false
                    choices: [["高解析", 2.0], ["標準", 1.0]]
                    selection: group.s.captureScale
                    onChosen: value => {
                        group.panel.setCaptureScale(value)
                        selection = Qt.binding(() => group.s.captureScale)
                    }
                }
            }
            RowDivider {}
            AdaptiveRow {
                title: "更新率"
                pending: group.s.maxFPSPending || false
                ToviSegmentPicker {
                    objectName: "fpsPicker"
                    title: "更新率"
                    showsTitle: false
                    choices: group.s.fpsChoices || []
                    selection: group.s.maxFPS
                    onChosen: value => {
                        group.panel.setMaxFPS(value)
                        selection = Qt.binding(() => group.s.maxFPS)
                    }
                }
            }
        }
        Footnote { objectName: "streamFooter"; text: group.s.streamFooter || ""; topSpace: 6 }
        Footnote { text: group.s.awayFootnote || ""; topSpace: 0 }
        Rows {
            SwitchRow {
                objectName: "prioritizeSpeed"
                text: "優先降低延遲"
                value: group.s.prioritizeSpeed || false
                pending: group.s.prioritizeSpeedPending || false
                onToggled: on => group.panel.setPrioritizeSpeed(on)
            }
        }
        Footnote { text: group.s.speedNote || ""; topSpace: 6 }
        Rows {
            SwitchRow {
                objectName: "virtualDisplay"
                text: "虛擬螢幕"
                value: group.s.virtualDisplay || false
                pending: group.s.virtualDisplayPending || false
                enabled: group.s.virtualDisplayEnabled || false
                hint: group.s.virtualDisplayHint || ""
                onToggled: on => group.panel.setVirtualDisplay(on)
            }
        }
        Footnote { text: group.s.virtualNote || ""; warning: group.s.virtualNoteWarning || false; topSpace: 6 }
        Footnote { text: group.s.allDevicesNote || ""; topSpace: 6 }
        Rows {
            visible: group.s.hasDirect || false
            height: visible ? implicitHeight : 0
            SwitchRow {
                objectName: "directWireless"
                text: "附近直接連線"
                value: group.s.direct || false
                pending: group.s.directPending || false
                enabled: group.s.directEnabled || false
                hint: group.s.directHint || ""
                onToggled: on => group.panel.setDirectWireless(on)
            }
        }
        Footnote { visible: group.s.hasDirect || false; text: group.s.directNote || ""; topSpace: 6 }
        Footnote { objectName: "persistentNote"; text: group.s.persistentNote || ""; topSpace: 6 }
        AwaySection { panel: group.panel }
    }
}
