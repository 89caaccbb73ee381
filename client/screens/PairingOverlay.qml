// The panel laid over a running stream to pair this computer with the Mac whose picture shows:
// it asks that Mac for a code once per presentation, takes the typed code, confirms a pairing
// link that arrived meanwhile, shows progress and problems, and closes itself one second after
// success. Every pairing step is a command of the window's session. Esc cancels.
import QtQuick
import Tovi.Interface
import Tovi.Screens

FocusScope {
    id: overlay
    required property var session
    signal close()
    objectName: "pairingOverlay"
    focus: true

    property bool asked: false
    property string linkName: ""
    // The values last seen by the change handler (set once, not bound: the handler compares).
    property string lastKind: ""
    property string lastAskLine: ""
    readonly property string mac: session.macName.length > 0 ? session.macName : "your Mac"
    readonly property bool working: session.pairingKind === "working"
    readonly property var layout: ConnectRules.layout(width, height)
    readonly property real cardWidth: Math.min(width - 32, layout.lowHeight ? 640 : 420)

    function cancel() {
        session.refusePendingLink()
        session.cancelPairing()
        session.endOverlayAsk(true)
        overlay.close()
    }
    function pairTyped() {
        if (overlay.working) return
        overlay.forceActiveFocus()
        session.pairOverlayTyped(code.text, overlay.mac)
    }

    Component.onCompleted: {
        lastKind = session.pairingKind
        lastAskLine = session.overlayAskLine
        forceActiveFocus()
        if (!asked && session.askOverStream(mac)) asked = true
        if (session.pairingKind === "paired") closing.restart()
    }
    // Esc cancels wherever the focus is, and never reaches the Mac meanwhile.
    EscapeKey { onTriggered: overlay.cancel() }

    // Closing after success: one second of the paired phase, restarted by every change of phase.
    Timer {
        id: closing
        interval: 1000
        onTriggered: {
            if (overlay.session.pairingKind !== "paired") return
            overlay.close()
            overlay.session.clearPairing()
            overlay.session.endOverlayAsk(false)
        }
    }
    Connections {
        target: overlay.session
        function onChanged() {
            const kind = overlay.session.pairingKind
            if (kind !== overlay.lastKind) {
                overlay.lastKind = kind
                closing.stop()
                if (kind === "paired") closing.start()
            }
            overlay.lastAskLine = overlay.session.overlayAskLine
        }
    }

    Rectangle { anchors.fill: parent; color: "black"; opacity: 0.85; Accessible.ignored: true }
    MouseArea { anchors.fill: parent }

    Rectangle {
        id: card
        x: 16
        y: 16
        width: overlay.cardWidth
        height: content.height + 32
        radius: 12
        color: StreamPalette.panel

        Column {
            id: content
            x: 16
            y: 16
            width: card.width - 32
            spacing: 12

            Loader {
                width: parent.width
                active: overlay.session.hasPendingLink
                visible: active
                sourceComponent: LinkConfirmation {
                    linkName: overlay.session.pendingLinkName
                    firstAddress: overlay.session.pendingLinkAddress
                    onPair: {
                        overlay.linkName = overlay.session.pendingLinkName
                        overlay.session.confirmPendingLink()
                    }
                    onCancel: overlay.cancel()
                }
            }

            Column {
                width: parent.width
                spacing: 4
                visible: !overlay.session.hasPendingLink
                Text {
                    objectName: "overlayTitle"
                    width: parent.width
                    text: overlay.linkName.length > 0 ? "與 " + overlay.linkName + " 配對"
                                                      : "輸入 " + overlay.mac + " 顯示的配對碼"
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: ToviStyle.font(20)
                    color: StreamPalette.text
                    Accessible.role: Accessible.Heading
                }
                Text {
                    width: parent.width
                    visible: overlay.linkName.length === 0
                    text: ToviWords.text(overlay.session.overlayAskLine.length > 0 ? overlay.session.overlayAskLine
                                                                                     : overlay.mac + " is showing a code now.")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: ToviStyle.font(16)
                    color: StreamPalette.muted
                }
            }

            Column {
                width: parent.width
                spacing: 8
                visible: !overlay.session.hasPendingLink && overlay.linkName.length === 0
                PairingField {
                    id: code
                    objectName: "overlayCodeField"
                    width: parent.width
                    prompt: "0000 0000 0000"
                    label: "配對碼"
                    onTextChanged: {
                        const grouped = ConnectRules.grouped(text)
                        if (grouped !== text) text = grouped
                    }
                    onSubmitted: overlay.pairTyped()
                }
                ToviButton {
                    objectName: "overlayPair"
                    text: "配對"
                    tone: "mint"
                    compact: true
                    enabled: !overlay.working
                    onClicked: overlay.pairTyped()
                }
            }

            // The status.
            Row {
                spacing: 8
                visible: !overlay.session.hasPendingLink && overlay.working
                BusyIndicatorDots { anchors.verticalCenter: parent.verticalCenter }
                Text {
                    width: content.width - 40
                    text: overlay.working ? ToviWords.text(overlay.session.pairingText) : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: ToviStyle.font(16)
                    color: StreamPalette.muted
                }
            }
            Text {
                objectName: "overlayPaired"
                visible: !overlay.session.hasPendingLink && overlay.session.pairingKind === "paired"
                text: "\u2714 已與 " + overlay.session.pairingText + " 配對。"
                textFormat: Text.PlainText
                font: ToviStyle.font(18)
                color: StreamPalette.text
            }
            ProblemLine {
                visible: !overlay.session.hasPendingLink && overlay.session.pairingKind === "failed"
                text: visible ? overlay.session.pairingText : ""
            }

            Item {
                objectName: "overlayCancel"
                visible: !overlay.session.hasPendingLink
                width: cancelText.implicitWidth
                height: 44
                Accessible.role: Accessible.Button
                Accessible.name: cancelText.text
                Text {
                    id: cancelText
                    anchors.verticalCenter: parent.verticalCenter
                    text: "取消"
                    font: ToviStyle.font(18)
                    color: StreamPalette.accent
                }
                MouseArea { anchors.fill: parent; onClicked: overlay.cancel() }
            }
        }
    }
}
