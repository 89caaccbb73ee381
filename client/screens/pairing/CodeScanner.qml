// The code panel of the pairing screens, shown in place of the code field: a viewfinder box with
// its caption. It captures no camera picture; a pairing link pasted into it (Ctrl+V, or its paste
// button) goes to the owner through `accept`, and pasted text that is not one shows the
// not-our-code line for 2 seconds.
import QtQuick
import QtQuick.Controls as Controls
import Tovi.Interface
import Tovi.Screens

FocusScope {
    id: panel
    objectName: "codeScanner"
    // "live", "placeholder" or "denied".
    property string mode: "placeholder"
    property bool isBroadcast: false
    property bool retryNeedsTap: false
    property string mac: ""
    // The owner's hand-over of a link (text and whether the person acted to give it).
    signal link(string text, bool tapped)

    // View state.
    property bool notOrrel: false
    property int notOrrelToken: 0
    // No camera is ever asked for here, so its permission stays undetermined.
    readonly property string access: "notDetermined"
    readonly property bool denied: CodePanel.denied(mode, access)
    readonly property string viewfinderLabel: ToviWords.text(CodePanel.viewfinderLabel(isBroadcast, mac))
    readonly property string caption: ToviWords.text(CodePanel.caption(isBroadcast, mac))

    // The entry for text from a code source: true when it was a pairing link and was handed on.
    function accept(text, tapped) {
        if (!CodePanel.isLink(text)) return false
        panel.link(text.trim(), tapped)
        return true
    }
    // Pasted text is this panel's one code source; a paste is always the person's own act.
    function paste() {
        clip.text = ""
        clip.paste()
        const text = clip.text
        clip.text = ""
        if (text.length === 0) return
        if (!panel.accept(text, true)) {
            panel.notOrrel = true
            panel.notOrrelToken += 1
        }
    }
    onNotOrrelTokenChanged: if (notOrrelToken > 0) clearing.restart()
    Timer { id: clearing; interval: 2000; onTriggered: panel.notOrrel = false }
    TextInput { id: clip; visible: false }

    activeFocusOnTab: true
    Keys.onPressed: (event) => {
        if (event.matches(StandardKey.Paste)) {
            panel.paste()
            event.accepted = true
        }
    }

    Column {
        width: panel.width
        spacing: 6

        ToviPixelShape {
            id: box
            objectName: "codeScanner.box"
            width: panel.width
            height: Math.max(0, panel.height - (line.visible ? line.height + 6 : 0) - (pasteButton.visible ? pasteButton.height + 6 : 0))
            unit: 2
            color: StreamPalette.control
            // The keyboard is here: Ctrl+V pastes.
            borderColor: StreamPalette.accent
            borderWidth: panel.activeFocus ? 2 : 0
            Accessible.role: panel.denied ? Accessible.Grouping : Accessible.StaticText
            Accessible.name: panel.denied ? "" : panel.viewfinderLabel
            // A click gives the panel the keyboard, so Ctrl+V reaches it.
            MouseArea { anchors.fill: parent; onClicked: panel.forceActiveFocus() }

            Canvas {
                id: marks
                objectName: "codeScanner.frame"
                anchors.fill: parent
                visible: !panel.denied
                Accessible.ignored: true
                onWidthChanged: requestPaint()
                onHeightChanged: requestPaint()
                // Nothing is ever drawn beneath the marks here, so they take the muted colour.
                property color ink: StreamPalette.muted
                onInkChanged: requestPaint()
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    const f = CodePanel.frame(width, height)
                    ctx.strokeStyle = ink
                    ctx.globalAlpha = 0.85
                    ctx.lineWidth = 3
                    ctx.lineCap = "round"
                    ctx.lineJoin = "round"
                    ctx.miterLimit = 10
                    const corners = [[f.x, f.y, 1, 1], [f.x + f.side, f.y, -1, 1], [f.x, f.y + f.side, 1, -1], [f.x + f.side, f.y + f.side, -1, -1]]
                    ctx.beginPath()
                    for (const c of corners) {
                        ctx.moveTo(c[0] + c[2] * f.stroke, c[1])
                        ctx.lineTo(c[0], c[1])
                        ctx.lineTo(c[0], c[1] + c[3] * f.stroke)
                    }
                    ctx.stroke()
                }
            }
            ToviPixelIcon {
                visible: panel.mode === "placeholder" && !panel.denied
                anchors.centerIn: parent
                width: 44
                height: 44
                kind: "mac"
                color: StreamPalette.muted
                Accessible.ignored: true
            }
            Column {
                visible: panel.denied
                x: 16; y: 16
                width: parent.width - 32
                spacing: 10
                Text {
                    width: parent.width
                    text: panel.isBroadcast ? "Tovi 無法使用相機。請貼上 Mac 的廣播邀請，或到系統設定允許相機。"
                                            : "Tovi 無法使用相機。請改用配對碼，或到系統設定允許相機。"
                    wrapMode: Text.Wrap
                    font.pixelSize: 15
                    color: StreamPalette.text
                }
            }
        }
        ToviButton {
            id: pasteButton
            objectName: "codeScanner.paste"
            visible: !panel.denied
            text: "貼上配對連結"
            tone: "mint"
            compact: true
            onClicked: panel.paste()
        }
        Text {
            id: line
            objectName: "codeScanner.line"
            visible: !panel.denied
            width: panel.width
            wrapMode: Text.Wrap
            font.pixelSize: 13
            text: panel.notOrrel ? (panel.isBroadcast ? "這不是 Velnor Tovi 的廣播邀請。" : "這不是 Velnor Tovi 的配對碼。")
                : panel.retryNeedsTap ? ToviWords.text("點一下配對碼再試一次。") : panel.caption
            color: panel.notOrrel ? "#e8772e" : StreamPalette.muted
            Accessible.ignored: !panel.notOrrel && !panel.retryNeedsTap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
