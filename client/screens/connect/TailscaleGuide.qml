// The remote-access guide: four steps to reach a Mac away from home over Tailscale, an outside VPN
// the program never calls: an account, this computer, the Mac, then pairing once by the Mac's VPN
// address and code. The step reached is the program's (AwayStep), so the person can leave to set
// up the VPN and come back to it; the switch, the texts and the focus start afresh each time.
import QtQuick
import QtQuick.Controls as Controls
import Tovi.Interface
import Tovi.Screens

SheetFrame {
    id: guide
    required property var session
    signal close()

    objectName: "tailscaleGuide"
    title: "外出使用"
    buttonText: "關閉"
    buttonName: "tovi.guide.close"
    buttonLeading: true
    maxWidth: 560
    padding: 26
    // While a pairing works the sheet is not swept away; "關閉" still closes it.
    dismissable: session.pairingKind !== "working"

    // View state of this presentation.
    property bool deviceConfirmed: false
    property string address: ""
    property string code: ""
    readonly property int step: AwayStep.step
    readonly property var titles: ["先準備 Tailscale 帳號", ToviWords.text("讓手機或平板連線"), "準備你的 Mac", "配對一次，下次直接連"]

    function back() {
        guide.session.cancelPairing()
        guide.forceActiveFocus()
        AwayStep.step = guide.step - 1
    }
    function closeGuide() {
        guide.session.cancelPairing()
        guide.close()
    }
    onButtonClicked: closeGuide()
    // The desktop's dismissal: only a working pairing is called off.
    onDismissed: guide.close()
    Component.onCompleted: AwayStep.settle()
    Component.onDestruction: if (session.pairingKind === "working") session.cancelPairing()

    Row {
        width: parent.width
        spacing: 10
        ToviMark { width: 28; height: 28; color: ToviStyle.ink(ToviStyle.dark); anchors.verticalCenter: parent.verticalCenter }
        ToviWordmark { size: 18; anchors.verticalCenter: parent.verticalCenter }
        Item { width: Math.max(0, parent.width - x - position.width); height: 1 }
        Text {
            id: position
            objectName: "tovi.guide.position"
            anchors.verticalCenter: parent.verticalCenter
            text: (guide.step + 1) + " / 4"
            font: ToviStyle.font(16)
            color: ToviStyle.secondary(ToviStyle.dark)
        }
    }
    Row {
        objectName: "tovi.guide.progress"
        width: parent.width
        spacing: 6
        Accessible.role: Accessible.ProgressBar
        Accessible.name: "第 " + (guide.step + 1) + " 步，共四步"
        Repeater {
            model: 4
            Rectangle {
                objectName: "tovi.guide.bar" + index
                readonly property bool filled: index <= guide.step
                width: (parent.width - 18) / 4
                height: 6
                color: filled ? ToviStyle.ink(ToviStyle.dark) : Qt.alpha(ToviStyle.line(ToviStyle.dark), 0.25)
            }
        }
    }
    ToviPixelText {
        objectName: "tovi.guide.title"
        width: parent.width
        text: guide.titles[guide.step]
        size: 24
        color: ToviStyle.ink(ToviStyle.dark)
        Accessible.role: Accessible.Heading
    }
    Text {
        width: parent.width
        text: "Tovi 不提供 VPN，也不建立或管理 VPN 連線。外出連線可選用另外安裝的 Tailscale；同一網路使用不需要 Tailscale。"
        wrapMode: Text.Wrap
        font: ToviStyle.font(17)
        color: ToviStyle.secondary(ToviStyle.dark)
    }
    Loader {
        width: parent.width
        sourceComponent: guide.step === 0 ? account : guide.step === 1 ? device : guide.step === 2 ? mac : pairing
    }
    Controls.AbstractButton {
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        ToviFocusRing {}
        objectName: "tovi.guide.back"
        visible: guide.step > 0
        implicitWidth: backText.implicitWidth
        implicitHeight: 44
        Accessible.role: Accessible.Button
        Accessible.name: backText.text
        contentItem: Text {
            id: backText
            text: "上一步"
            verticalAlignment: Text.AlignVCenter
            font: ToviStyle.font(16)
            color: ToviStyle.secondary(ToviStyle.dark)
        }
        onClicked: guide.back()
    }

    Component { id: account; GuideAccountStep {} }
    Component { id: device; GuideDeviceStep { confirmed: guide.deviceConfirmed; onConfirm: (on) => guide.deviceConfirmed = on } }
    Component { id: mac; GuideMacStep {} }
    Component {
        id: pairing
        GuidePairStep {
            session: guide.session
            address: guide.address
            code: guide.code
            onAddressEdited: (text) => guide.address = text
            onCodeEdited: (text) => guide.code = text
        }
    }
}
