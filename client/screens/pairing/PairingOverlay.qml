// The panel laid over a running stream to pair this computer with the Mac whose picture shows:
// it asks that Mac for a code once per presentation, takes the typed code, confirms a pairing
// link that arrived meanwhile, shows progress and problems (until the next attempt), speaks its
// later ask lines and its success, and closes itself one second after success. In a low window
// the code panel stands beside the words. Every pairing step is a command of the window's
// session. Esc cancels.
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
    // The code panel's mode; this platform has no camera path ("live"), so the panel is offered,
    // yet the overlay opens on the code field, the way that works here.
    property string scannerMode: "placeholder"
    property bool typed: true
    property string linkName: ""
    // The values last seen by the change handler (set once, not bound: the handler compares).
    property string lastKind: ""
    property string lastAskLine: ""
    readonly property string mac: session.macName.length > 0 ? session.macName : "your Mac"
    readonly property bool working: session.pairingKind === "working"
    readonly property bool sideBySide: ConnectRules.layout(width, height).lowHeight && !typed
    readonly property bool scannerShown: !session.hasPendingLink && linkName.length === 0 && !typed
    // The card's width and its place, centred in its room; it moves to the top only while the
    // code field holds the keyboard and an on-screen keyboard would cover it.
    readonly property real cardWidth: ConnectRules.overlayCard(width, height, 0, false).width
    readonly property real keyboardTop: Qt.inputMethod.visible && Qt.inputMethod.keyboardRectangle.height > 0
        ? overlay.mapFromItem(null, 0, Qt.inputMethod.keyboardRectangle.y).y : -1
    readonly property var cardPlace: ConnectRules.overlayCard(width, height, card.height, code.inputFocus, keyboardTop)
    // Where the card stands: its place, held still while a button is down in the window, so that a
    // press and its release land on the same control.
    property real cardY: 0
    Binding on cardY {
        value: overlay.cardPlace.y
        when: !held.down
        restoreMode: Binding.RestoreNone
    }
    PressHold { id: held }

    function cancel() {
        if (!overlay.enabled) return // already leaving
        session.refusePendingLink()
        session.cancelPairing()
        session.endOverlayAsk(true)
        overlay.leave(180, null)
    }
    // Fades out, taking nothing more, then closes and runs `then`.
    function leave(duration, then) {
        if (!overlay.enabled) return
        overlay.enabled = false
        fade.stop()
        fade.to = 0
        fade.duration = duration
        fade.after = () => {
            overlay.close()
            if (then) then()
        }
        fade.start()
    }
    function switchPath() {
        session.clearPairing()
        overlay.forceActiveFocus()
        overlay.typed = !overlay.typed
    }
    function pairTyped() {
        if (overlay.working) return
        overlay.forceActiveFocus()
        session.pairOverlayTyped(code.text, overlay.mac)
    }

    opacity: 0
    NumberAnimation {
        id: fade
        target: overlay
        property: "opacity"
        easing.type: Easing.OutCubic
        property var after: null
        onFinished: {
            const after = fade.after
            fade.after = null
            if (after) after()
        }
    }

    Component.onCompleted: {
        fade.to = 1
        fade.duration = 300
        fade.start()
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
            const session = overlay.session
            overlay.leave(250, () => {
                session.clearPairing()
                session.endOverlayAsk(false)
            })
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
            const line = overlay.session.overlayAskLine
            // A later ask line is spoken as the session wrote it; the first ask is only shown.
            if (line !== overlay.lastAskLine && line.length > 0 && line !== "Asking " + overlay.mac + " for a code…")
                Announcer.post(askLine, line)
            overlay.lastAskLine = line
        }
    }

    Rectangle { anchors.fill: parent; color: "black"; opacity: 0.85; Accessible.ignored: true }
    // Modal: no click, hover or wheel over the overlay reaches the picture (and so the Mac) below.
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onWheel: (wheel) => wheel.accepted = true
    }

    Rectangle {
        id: card
        objectName: "overlayCard"
        x: overlay.cardPlace.x
        y: overlay.cardY
        width: overlay.cardWidth
        height: Math.max(content.height, sideSlot.visible ? sideSlot.height : 0) + 32
        radius: 12
        color: StreamPalette.panel

        Item {
            id: sideSlot
            x: 16
            y: 16
            width: 260
            height: 200
            visible: overlay.sideBySide && !overlay.session.hasPendingLink && overlay.linkName.length === 0
        }
        Column {
            id: content
            x: sideSlot.visible ? 16 + 260 + 16 : 16
            y: 16
            width: card.width - 16 - x
            spacing: sideSlot.visible ? 8 : 12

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
                                                      : overlay.typed ? "輸入 " + overlay.mac + " 顯示的配對碼"
                                                      : ToviWords.text("掃描 " + overlay.mac + " 上的配對碼")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: ToviStyle.font(20)
                    color: StreamPalette.text
                    Accessible.role: Accessible.Heading
                }
                Text {
                    id: askLine
                    objectName: "overlayAskLine"
                    width: parent.width
                    visible: overlay.linkName.length === 0
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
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
                visible: !overlay.session.hasPendingLink && overlay.linkName.length === 0 && overlay.typed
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
                    font: ToviStyle.font(18)
                    width: Math.max(88, implicitWidth)
                    enabled: !overlay.working
                    onClicked: overlay.pairTyped()
                }
            }

            Item {
                id: columnSlot
                width: parent.width
                height: scanner.parent === columnSlot ? scanner.height : 0
                // Its own condition, not the panel's: a child's visibility follows its parent's.
                visible: !overlay.sideBySide && overlay.scannerShown
            }
            CodeScanner {
                id: scanner
                // Beside the words in a low window; else in the column.
                parent: overlay.sideBySide ? sideSlot : columnSlot
                width: overlay.sideBySide ? 260 : Math.min(420, columnSlot.width)
                height: overlay.sideBySide ? 200 : overlay.height < 600 ? 220 : 300
                visible: overlay.scannerShown
                mode: overlay.scannerMode
                retryNeedsTap: overlay.session.scanRetryNeedsTap
                onLink: (text, tapped) => overlay.session.scanned(text, tapped, true)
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
                id: pairedLine
                objectName: "overlayPaired"
                visible: !overlay.session.hasPendingLink && overlay.session.pairingKind === "paired"
                readonly property string sentence: "已與 " + overlay.session.pairingText + " 配對。"
                text: "\u2714 " + sentence
                textFormat: Text.PlainText
                font: ToviStyle.font(18)
                color: StreamPalette.text
                Accessible.role: Accessible.StaticText
                Accessible.name: sentence
                // Spoken each time it comes on screen.
                onVisibleChanged: if (visible) Announcer.post(pairedLine, sentence)
            }
            ProblemLine {
                visible: !overlay.session.hasPendingLink && overlay.session.pairingKind === "failed"
                text: visible ? overlay.session.pairingText : ""
            }

            // The links: the path toggle (only where the code panel is offered) and the cancel button.
            Row {
                spacing: 18
                visible: !overlay.session.hasPendingLink
                Item {
                    objectName: "overlayPathToggle"
                    visible: overlay.scannerMode !== "live" && overlay.linkName.length === 0
                    width: toggleText.implicitWidth
                    height: 44
                    Accessible.role: Accessible.Button
                    Accessible.name: toggleText.text
                    Text {
                        id: toggleText
                        anchors.verticalCenter: parent.verticalCenter
                        text: overlay.typed ? ToviWords.text("改用掃描") : "改用配對碼"
                        font: ToviStyle.font(18)
                        color: StreamPalette.accent
                    }
                    MouseArea { anchors.fill: parent; onClicked: overlay.switchPath() }
                    activeFocusOnTab: true
                    Keys.onReturnPressed: overlay.switchPath()
                    Keys.onEnterPressed: overlay.switchPath()
                    Keys.onSpacePressed: overlay.switchPath()
                    ToviFocusRing {}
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
                    activeFocusOnTab: true
                    Keys.onReturnPressed: overlay.cancel()
                    Keys.onEnterPressed: overlay.cancel()
                    Keys.onSpacePressed: overlay.cancel()
                    ToviFocusRing {}
                }
            }
        }
    }
}
