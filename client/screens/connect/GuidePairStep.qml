// The guide's last step: the Mac's VPN address and the 12-digit code it shows, checked as they are
// typed (every check is ToviSetupRules'), then one away pairing through the window's session,
// whose shared pairing phase the step shows. The texts belong to the guide, so they outlive a
// step back and forth.
import QtQuick
import QtQuick.Controls as Controls
import Tovi.Interface
import Tovi.Screens

Column {
    id: step
    objectName: "tovi.guide.pairStep"
    required property var session
    property string address: ""
    property string code: ""
    signal addressEdited(string text)
    signal codeEdited(string text)
    spacing: 20

    readonly property string phase: session.pairingKind
    readonly property bool canPair: ToviSetupRules.canPair(step.address, step.code) && step.phase !== "working"
    readonly property bool hinted: step.address.length > 0 && ToviSetupRules.tailAddress(step.address).length === 0

    function pair() {
        if (!ToviSetupRules.canPair(step.address, step.code)) return
        if (step.phase === "working") return
        const address = ToviSetupRules.tailAddress(step.address)
        if (address.length === 0) return
        step.forceActiveFocus()
        step.session.pairTyped(ToviSetupRules.codeDigits(step.code), address)
    }

    Text {
        width: step.width
        text: ToviWords.text("掃描 Mac 上的配對碼，或輸入 Mac 顯示的位址與 12 位數字。")
        wrapMode: Text.Wrap
        font: ToviStyle.font(17)
        color: ToviStyle.secondary(ToviStyle.dark)
    }
    ToviSurface {
        width: step.width
        tone: "paper"
        Column {
            width: parent.width
            spacing: 16
            Text { text: "Mac 的 Tailscale 位址"; font: ToviStyle.font(17); color: ToviStyle.ink(ToviStyle.dark) }
            PairingField {
                id: addressField
                objectName: "tovi.guide.address"
                width: parent.width
                prompt: "100.x.x.x 或 .ts.net 名稱"
                label: "Mac 的 Tailscale 位址"
                text: step.address
                onTextChanged: if (text !== step.address) step.addressEdited(text)
                onSubmitted: codeField.takeFocus()
            }
            GuideNote {
                objectName: "tovi.guide.addressHint"
                width: parent.width
                small: true
                visible: step.hinted
                text: ToviSetupRules.addressHint
            }
            Text { text: "12 位配對碼"; font: ToviStyle.font(17); color: ToviStyle.ink(ToviStyle.dark) }
            PairingField {
                id: codeField
                objectName: "tovi.guide.code"
                width: parent.width
                prompt: "0000 0000 0000"
                label: "12 位配對碼"
                inputFont.family: "monospace"
                text: step.code
                onTextChanged: if (text !== step.code) step.codeEdited(text)
            }
            ToviButton {
                objectName: "tovi.guide.pair"
                width: parent.width
                text: step.phase === "working" ? "正在加密配對…" : "配對並連線"
                tone: "rose"
                enabled: step.canPair
                onClicked: step.pair()
            }
        }
    }
    Row {
        objectName: "tovi.guide.working"
        visible: step.phase === "working"
        spacing: 8
        Accessible.role: Accessible.StaticText
        Accessible.name: "正在確認 Mac 的配對碼…"
        BusyIndicatorDots { anchors.verticalCenter: parent.verticalCenter; Accessible.ignored: true }
        Text { text: "正在確認 Mac 的配對碼…"; font: ToviStyle.font(16); color: ToviStyle.ink(ToviStyle.dark); Accessible.ignored: true }
    }
    Column {
        objectName: "tovi.guide.failed"
        visible: step.phase === "failed"
        width: step.width
        spacing: 8
        Accessible.role: Accessible.AlertMessage
        Accessible.name: visible ? "這次還沒連上 " + problem.text + " " + ToviSetupRules.noConnection : ""
        onVisibleChanged: if (visible) Announcer.post(this, step.session.pairingText)
        Text { text: "這次還沒連上"; font: ToviStyle.font(20); color: ToviStyle.ink(ToviStyle.dark); Accessible.ignored: true }
        Text {
            id: problem
            objectName: "tovi.guide.problem"
            width: parent.width
            text: step.phase === "failed" ? ToviWords.text(step.session.pairingText) : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: ToviStyle.font(16)
            color: ToviStyle.ink(ToviStyle.dark)
            Accessible.ignored: true
        }
        GuideNote { width: parent.width; text: ToviSetupRules.noConnection; Accessible.ignored: true }
    }
    Text {
        objectName: "tovi.guide.paired"
        visible: step.phase === "paired"
        width: step.width
        text: "已配對，正在等 Mac 傳來畫面…"
        wrapMode: Text.Wrap
        font: ToviStyle.font(16)
        color: ToviStyle.ink(ToviStyle.dark)
    }
    GuideNote {
        width: step.width
        small: true
        text: ToviWords.text("出門後：開啟 Tailscale 確認已連線 → 回到 Tovi → 選擇已配對的 Mac。出門前可先切換行動網路試連；Mac 不要睡眠。")
    }
    Column {
        width: step.width
        spacing: 12
        property bool open: false
        id: trouble
        Controls.AbstractButton {
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            ToviFocusRing {}
            objectName: "tovi.guide.trouble"
            implicitWidth: troubleTitle.implicitWidth
            implicitHeight: 44
            Accessible.role: Accessible.Button
            Accessible.name: troubleTitle.text
            contentItem: Text {
                id: troubleTitle
                text: (trouble.open ? "▾ " : "▸ ") + "已配對，外出卻連不上？"
                verticalAlignment: Text.AlignVCenter
                font: ToviStyle.font(16)
                color: ToviStyle.ink(ToviStyle.dark)
            }
            onClicked: trouble.open = !trouble.open
        }
        GuideNote {
            visible: trouble.open
            width: parent.width
            text: "確認兩台裝置的 Tailscale 仍顯示已連線，Mac 已開啟 Tovi 且沒有睡眠；若帳號由公司管理，也請確認裝置有權限互相連線。"
        }
        GuideLink {
            objectName: "tovi.guide.instructions"
            visible: trouble.open
            text: "Tailscale 官方安裝說明"
            target: ToviSetupRules.instructions
        }
    }
}
