// The guide's third step: Tailscale on the Mac, then the host program's remote access and its code.
// The names in corner brackets are items of the Mac program's own screens.
import QtQuick
import Tovi.Interface
import Tovi.Screens

Column {
    id: step
    objectName: "tovi.guide.macStep"
    spacing: 22
    ToviSurface {
        width: step.width
        tone: "paper"
        Column {
            width: parent.width
            spacing: 20
            ToviStepLabel { width: parent.width; number: 1; title: "Mac 也開啟 Tailscale" }
            GuideNote { width: parent.width; text: "在 Mac 安裝並開啟 Tailscale，使用剛才同一個帳號登入，確認顯示已連線。這一步需要在 Mac 上操作。" }
            GuideLink {
                objectName: "tovi.guide.macDownload"
                width: parent.width
                text: "Mac 版官方下載 ↗"
                tone: "mint"
                target: ToviSetupRules.macDownload
            }
            Rectangle { width: parent.width; height: 1; color: ToviStyle.line(ToviStyle.dark); opacity: 0.4 }
            ToviStepLabel { width: parent.width; number: 2; title: "在 Tovi 選擇「外出連線」" }
            GuideNote { width: parent.width; text: "點「啟用私人遠端連線」。Tovi 會顯示這台 Mac 的 Tailscale 位址。" }
            Rectangle { width: parent.width; height: 1; color: ToviStyle.line(ToviStyle.dark); opacity: 0.4 }
            ToviStepLabel { width: parent.width; number: 3; title: "顯示配對碼" }
            GuideNote { width: parent.width; text: "接著點「顯示配對碼」，把 Mac 畫面留著。完成配對後，Mac 要保持開機、喚醒，Tovi 與 Tailscale 也要持續執行。" }
        }
    }
    Row {
        spacing: 8
        width: step.width
        ToviPixelIcon { width: 20; height: 20; kind: "shield"; color: ToviStyle.secondary(ToviStyle.dark); anchors.verticalCenter: parent.verticalCenter }
        GuideNote { width: parent.width - 28; text: "不用設定路由器、開放埠或公開網址。" }
    }
    ToviButton {
        objectName: "tovi.guide.readyMac"
        width: step.width
        text: "Mac 已準備好，開始配對"
        tone: "rose"
        onClicked: AwayStep.step = 3
    }
}
