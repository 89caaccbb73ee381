// The guide's second step: Tailscale on this computer, signed in and connected. The switch is the
// person's own confirmation; the program checks nothing of the VPN.
import QtQuick
import Tovi.Interface
import Tovi.Screens

Column {
    id: step
    objectName: "tovi.guide.deviceStep"
    property bool confirmed: false
    signal confirm(bool on)
    spacing: 22
    ToviSurface {
        width: step.width
        tone: "paper"
        Column {
            width: parent.width
            spacing: 18
            ToviStepLabel { width: parent.width; number: 1; title: "安裝 Tailscale" }
            GuideNote { width: parent.width; text: ToviWords.text("如果已經安裝，點 App Store 頁面裡的「開啟」。") }
            GuideLink {
                objectName: "tovi.guide.download"
                width: parent.width
                text: "取得或開啟 Tailscale"
                tone: "mint"
                target: ToviSetupRules.controllerDownload
            }
            Rectangle { width: parent.width; height: 1; color: ToviStyle.line(ToviStyle.dark); opacity: 0.4 }
            ToviStepLabel { width: parent.width; number: 2; title: "登入並連線" }
            GuideNote {
                width: parent.width
                text: "請另外開啟 Tailscale，用剛才的帳號登入；VPN 設定與系統授權都由 Tailscale 處理，Tovi 不會要求或更改。確認 Tailscale 顯示已連線，再切回 Tovi。"
            }
            ToviToggle {
                objectName: "tovi.guide.confirmDevice"
                width: parent.width
                text: "我已確認 Tailscale 顯示已連線"
                checked: step.confirmed
                onToggled: step.confirm(checked)
            }
        }
    }
    ToviButton {
        objectName: "tovi.guide.next"
        width: step.width
        text: "下一步：準備 Mac"
        tone: "rose"
        enabled: step.confirmed
        onClicked: AwayStep.step = 2
    }
    GuideNote { width: step.width; small: true; text: "這是你在 Tailscale 裡的確認；真正連上 Mac 後，Tovi 才會進入工作畫面。" }
}
