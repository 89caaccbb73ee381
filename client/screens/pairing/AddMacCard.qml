// The card through which the person pairs this computer with a Mac by its address and the
// 12-digit code it shows, or by the Mac's pairing link pasted into the code panel. It hands what
// was given to the window's session and shows the session's pairing progress; on the typed path
// problems about a field stand under that field, all others (and every problem on the code
// panel's path) in the progress line, until the next attempt. In a low window the code panel
// stands beside the words. Esc closes it.
import QtQuick
import Tovi.Interface
import Tovi.Screens

Column {
    id: card
    required property var session
    property var layout: ({ narrowPortrait: false, lowHeight: false })
    property string home: ""
    // The code panel's mode; this platform has no camera path ("live"), so the panel is offered.
    property string scannerMode: "placeholder"
    // The typed path (fields) or the code panel.
    property bool typed: true
    signal close()
    spacing: 10
    objectName: "addMacCard"

    readonly property bool working: session.pairingKind === "working" || session.pairingKind === "paired"
    readonly property string place: session.pairingKind === "failed"
        ? ConnectRules.problemPlace(session.problemGroup, card.typed, card.home.length > 0) : ""
    // A low window sets the code panel beside the words, progress and links.
    readonly property bool sideBySide: card.layout.lowHeight && !card.typed
    readonly property real columnWidth: sideBySide ? Math.max(0, card.width - 260 - 16) : card.width

    // The card opens with no field focused but holds the keyboard itself, so Return submits
    // until a field is chosen.
    Component.onCompleted: card.forceActiveFocus()
    Keys.onEscapePressed: card.close()
    Keys.onReturnPressed: card.submit()
    Keys.onEnterPressed: card.submit()

    function switchPath() {
        session.clearPairing()
        card.forceActiveFocus()
        card.typed = !card.typed
    }
    function submit() {
        if (card.working) return
        card.forceActiveFocus()
        if (card.home.length > 0) session.pairHome(code.text)
        else session.pairTyped(code.text, address.text)
    }

    Row {
        spacing: 16
        Item {
            id: sideSlot
            visible: card.sideBySide
            width: 260
            height: 200
        }
        Column {
            id: main
            width: card.columnWidth
            spacing: 10
            Column {
                width: main.width
                spacing: 4
                visible: card.home.length === 0
                Text {
                    width: parent.width
                    visible: !card.layout.narrowPortrait && !card.layout.lowHeight
                    text: "只需配對一次，下次點 Mac 名稱就能連上。外出使用請先完成 Tailscale 設定。"
                    wrapMode: Text.Wrap
                    font: ToviStyle.font(16)
                    color: ToviStyle.secondary(ToviStyle.dark)
                }
                Text {
                    width: parent.width
                    text: card.layout.narrowPortrait || card.layout.lowHeight
                        ? "輸入 Mac 顯示的位址與配對碼。" : "輸入 Mac 上 Tovi 顯示的位址與 12 位配對碼。"
                    wrapMode: Text.Wrap
                    font: ToviStyle.font(16)
                    visible: card.typed
                    color: card.layout.narrowPortrait || card.layout.lowHeight
                        ? ToviStyle.secondary(ToviStyle.dark) : ToviStyle.ink(ToviStyle.dark)
                }
                Text {
                    width: parent.width
                    visible: !card.typed
                    text: ToviWords.text("在 Mac 的 Tovi 點「配對 iPhone 或 iPad」，再掃描畫面上的配對碼。")
                    wrapMode: Text.Wrap
                    font: ToviStyle.font(16)
                    color: ToviStyle.ink(ToviStyle.dark)
                }
            }
            Text {
                width: main.width
                visible: card.home.length > 0
                text: card.typed ? "Type the code " + card.home + " shows."
                                 : ToviWords.text(card.home + " is showing a code. Paste its pairing link below, or type the code.")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: ToviStyle.font(16)
                color: ToviStyle.ink(ToviStyle.dark)
            }

            Column {
                width: main.width
                spacing: 8
                enabled: !card.working
                visible: card.typed
                PairingField {
                    id: address
                    objectName: "addressField"
                    width: parent.width
                    visible: card.home.length === 0
                    prompt: "100.x.x.x 或完整 .ts.net 名稱"
                    label: "Mac 位址"
                    onSubmitted: code.takeFocus()
                }
                ProblemLine {
                    objectName: "addressProblem"
                    visible: card.place === "address"
                    text: card.place === "address" ? session.pairingText : ""
                }
                PairingField {
                    id: code
                    objectName: "codeField"
                    width: parent.width
                    prompt: "0000 0000 0000"
                    label: "配對碼"
                    onTextChanged: {
                        const grouped = ConnectRules.grouped(text)
                        if (grouped !== text) text = grouped
                    }
                    onSubmitted: card.submit()
                }
                ProblemLine {
                    objectName: "codeProblem"
                    visible: card.place === "code"
                    text: card.place === "code" ? session.pairingText : ""
                }
                ToviButton {
                    objectName: "pairButton"
                    text: "配對並連線"
                    tone: "rose"
                    enabled: !card.working
                    onClicked: card.submit()
                }
            }

            Item {
                id: columnSlot
                width: main.width
                height: scanner.parent === columnSlot ? scanner.height : 0
                visible: !card.typed && !card.working && !card.sideBySide
            }

            // The progress line.
            Row {
                spacing: 8
                visible: session.pairingKind === "working"
                height: visible ? Math.max(24, progressText.implicitHeight) : 0
                Accessible.role: Accessible.StaticText
                Accessible.name: progressText.text
                BusyIndicatorDots { anchors.verticalCenter: parent.verticalCenter; Accessible.ignored: true }
                Text {
                    Accessible.ignored: true
                    id: progressText
                    objectName: "pairingProgress"
                    anchors.verticalCenter: parent.verticalCenter
                    width: main.width - 40
                    text: session.pairingKind === "working" ? ToviWords.text(session.pairingText) : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: ToviStyle.font(16)
                    color: ToviStyle.secondary(ToviStyle.dark)
                }
            }
            Text {
                objectName: "pairedLine"
                visible: session.pairingKind === "paired"
                text: "\u2714 已配對 " + session.pairingText
                textFormat: Text.PlainText
                font: ToviStyle.font(16)
                color: ToviStyle.ink(ToviStyle.dark)
            }
            ProblemLine {
                objectName: "progressProblem"
                visible: session.pairingKind === "failed" && card.place === "progress"
                text: visible ? session.pairingText : ""
            }

            // The links: the path toggle (only where the code panel is offered) and the cancel button.
            Row {
                spacing: 18
                Item {
                    objectName: "addPathToggle"
                    visible: card.scannerMode !== "live"
                    enabled: !card.working
                    opacity: enabled ? 1 : 0.45
                    width: toggleText.implicitWidth
                    height: 44
                    Accessible.role: Accessible.Button
                    Accessible.name: toggleText.text
                    Text {
                        id: toggleText
                        anchors.verticalCenter: parent.verticalCenter
                        text: card.typed ? ToviWords.text("改用掃描") : "改用手動輸入"
                        font: ToviStyle.font(18)
                        color: ToviStyle.ink(ToviStyle.dark)
                    }
                    MouseArea { anchors.fill: parent; onClicked: card.switchPath() }
                    activeFocusOnTab: true
                    Keys.onReturnPressed: card.switchPath()
                    Keys.onEnterPressed: card.switchPath()
                    Keys.onSpacePressed: card.switchPath()
                    ToviFocusRing {}
                }
                Item {
                    objectName: "addCancel"
                    width: cancelText.implicitWidth
                    height: 44
                    Accessible.role: Accessible.Button
                    Accessible.name: cancelText.text
                    Text {
                        id: cancelText
                        anchors.verticalCenter: parent.verticalCenter
                        text: "取消"
                        font: ToviStyle.font(18)
                        color: ToviStyle.ink(ToviStyle.dark)
                    }
                    MouseArea { anchors.fill: parent; onClicked: card.close() }
                    activeFocusOnTab: true
                    Keys.onReturnPressed: card.close()
                    Keys.onEnterPressed: card.close()
                    Keys.onSpacePressed: card.close()
                    ToviFocusRing {}
                }
            }
        }
    }
    CodeScanner {
        id: scanner
        // Beside the words in a low window, where it stays while a pairing works; else in the column.
        parent: card.sideBySide ? sideSlot : columnSlot
        width: card.sideBySide ? 260 : columnSlot.width
        height: card.sideBySide ? 200 : card.layout.lowHeight ? 200 : 230
        visible: !card.typed && (card.sideBySide || !card.working)
        mode: card.scannerMode
        retryNeedsTap: session.scanRetryNeedsTap
        mac: card.home
        onLink: (text, tapped) => session.scanned(text, tapped, false)
    }
}
