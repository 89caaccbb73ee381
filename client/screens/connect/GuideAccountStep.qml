// The guide's first step: a Tailscale account for both the Mac and this computer.
import QtQuick
import Tovi.Interface
import Tovi.Screens

Column {
    id: step
    objectName: "tovi.guide.accountStep"
    spacing: 22
    Text {
        width: step.width
        text: "人在外面，也能回到自己的 Mac。先替兩台裝置接上同一個私人網路；這些設定請在出門前完成。"
        wrapMode: Text.Wrap
        font: ToviStyle.font(17)
        color: ToviStyle.secondary(ToviStyle.dark)
    }
    ToviSurface {
        width: step.width
        tone: "butter"
        Column {
            width: parent.width
            spacing: 16
            ToviStepLabel { width: parent.width; number: 1; title: "第一次使用 Tailscale？" }
            GuideNote { width: parent.width; text: "到官方網站，選擇 Apple、Google 或你慣用的登入方式。Mac 也要使用同一個帳號。" }
            GuideLink {
                objectName: "tovi.guide.signup"
                width: parent.width
                text: "前往官方建立帳號 ↗"
                tone: "paper"
                target: ToviSetupRules.signup
            }
            GuideNote { width: parent.width; small: true; text: "個人非商業使用可選免費 Personal 方案；商業或團隊用途請確認官方方案。" }
            GuideLink {
                objectName: "tovi.guide.pricing"
                text: "查看官方免費方案與資格"
                target: ToviSetupRules.pricing
            }
        }
    }
    GuideNote { width: step.width; text: "完成後切回 Tovi 繼續；這裡會保留你的步驟。已有帳號可直接下一步。" }
    ToviButton {
        objectName: "tovi.guide.haveAccount"
        width: step.width
        text: "已有帳號，下一步"
        tone: "rose"
        onClicked: AwayStep.step = 1
    }
}
