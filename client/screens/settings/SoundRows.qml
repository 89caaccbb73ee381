// The Mac's sound on this computer (with the Mac muted meanwhile when wanted) and this
// computer's microphone lent to the Mac's virtual input.
import QtQuick
import Tovi.Interface
import Tovi.Screens

Column {
    id: rows
    required property var panel
    readonly property var s: panel.sound
    width: parent ? parent.width : 0

    Column {
        width: parent.width
        visible: rows.s.shown || false
        SwitchRow {
            objectName: "listenToHost"
            text: "播放 Mac 聲音"
            value: rows.s.plays || false
            onToggled: on => rows.panel.listenToHost(on)
        }
        SwitchRow {
            objectName: "autoMute"
            visible: rows.s.muteShown || false
            height: visible ? implicitHeight : 0
            text: "播放時靜音 Mac 喇叭"
            value: rows.s.autoMute || false
            onToggled: on => rows.panel.setSwitch("autoMuteHostWhenListening", on)
        }
        SwitchRow {
            objectName: "hostMute"
            visible: (rows.s.muteShown && rows.s.plays) || false
            height: visible ? implicitHeight : 0
            text: "靜音 Mac 本機喇叭"
            value: rows.s.hostMuted || false
            onToggled: on => rows.panel.setHostMuted(on)
        }
        CaptionText { text: rows.s.error || "" }
    }
    Column {
        width: parent.width
        visible: rows.s.micShown || false
        SwitchRow {
            objectName: "remoteMic"
            visible: (rows.s.micDevice || "").length > 0
            height: visible ? implicitHeight : 0
            text: rows.s.micTitle || ""
            value: rows.s.micActive || false
            onToggled: on => rows.panel.setRemoteMic(on)
        }
        CaptionText { muted: true; text: (rows.s.micDevice || "").length > 0 ? rows.s.micNote : "遠端麥克風需在 Mac 安裝虛擬音訊驅動（如 BlackHole 2ch）。" }
        CaptionText { color: "#FF9500"; text: rows.s.micError || "" }
    }
}
