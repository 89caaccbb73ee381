// The about sheet: the mark, the voluntary tip jar, the Mac program's download, support, privacy
// and problem-report links, how to start, how the connection works, privacy, the credits, and the
// notices and licence text shipped in the program's resources (read again each time they show).
import QtQuick
import QtQuick.Controls as Controls
import Tovi.Interface
import Tovi.Screens

SheetFrame {
    id: about
    objectName: "aboutSheet"
    title: "關於 Tovi"
    buttonName: "aboutDone"
    signal close()
    signal support()
    onButtonClicked: about.close()
    onDismissed: about.close()

    Row {
        spacing: 12
        ToviMark { width: 28; height: 28; color: ToviStyle.ink(ToviStyle.dark); anchors.verticalCenter: parent.verticalCenter }
        ToviWordmark { size: 24; anchors.verticalCenter: parent.verticalCenter }
    }
    ToviButton {
        objectName: "aboutSupport"
        width: parent.width
        text: "♡ 支持 Tovi · 自願贊助"
        tone: "rose"
        onClicked: about.support()
    }
    GuideLink { objectName: "aboutDownload"; width: parent.width; text: "下載 Mac 版 Tovi"; tone: "mint"; target: OrrelLinks.download }
    Text {
        text: "Apple 晶片 Mac · macOS 14 或更新版本"
        font: ToviStyle.font(14)
        color: ToviStyle.secondary(ToviStyle.dark)
    }
    Row {
        spacing: 16
        GuideLink { objectName: "aboutSupportPage"; text: "使用支援"; size: 17; target: OrrelLinks.support }
        GuideLink { objectName: "aboutPrivacy"; text: "隱私權政策"; size: 17; target: OrrelLinks.privacy }
    }
    GuideLink { objectName: "aboutReport"; text: "回報問題：" + OrrelLinks.supportAddress; size: 17; target: OrrelLinks.supportEmail }
    Text {
        width: parent.width
        wrapMode: Text.Wrap
        font: ToviStyle.font(17)
        color: ToviStyle.ink(ToviStyle.dark)
        text: "1. 在 Mac 開啟 Velnor Tovi，允許螢幕錄製與輔助使用。\n\n2. 讓兩台裝置連上同一個網路，選擇 Mac。\n\n"
              + ToviWords.text("3. 掃描 Mac 的配對碼，或輸入 12 位數字。")
    }
    Text {
        width: parent.width
        wrapMode: Text.Wrap
        font: ToviStyle.font(17)
        color: ToviStyle.ink(ToviStyle.dark)
        text: "畫面與操作在裝置之間直接傳送，使用加密配對。遠端連線請使用自己的 Tailscale 私人網路，並讓 Mac 保持喚醒。Mac 允許分享聲音後，可在連線中開啟「播放 Mac 聲音」。"
    }
    Text {
        width: parent.width
        wrapMode: Text.Wrap
        font: ToviStyle.font(17)
        color: ToviStyle.ink(ToviStyle.dark)
        text: "隱私：無帳號、廣告或分析服務；配對資訊保存在各端。剪貼簿可在設定中關閉，裝置貼上須由你操作。"
    }
    Rectangle { width: parent.width; height: 1; color: ToviStyle.line(ToviStyle.dark); opacity: 0.4 }
    Text { text: "謝謝 Orrel"; font: ToviStyle.font(20); color: ToviStyle.ink(ToviStyle.dark); Accessible.role: Accessible.Heading; Accessible.name: text }
    Repeater {
        model: [
            "謝謝 Orrel 開源專案與它的作者，Tovi 從這個專案長大；Velnor 持續設計、開發並維護 Velnor Tovi。",
            "Velnor Tovi 以 Orrel 專案為基礎，由 Velnor 修改並維護。Orrel 的著作權屬於其作者，依 Apache License 2.0 授權；Orrel 的作者並未為本產品背書。",
            "謝謝協助修正中文輸入組字與聽寫問題的貢獻者。"
        ]
        Text {
            width: about.contentWidth
            wrapMode: Text.Wrap
            font: ToviStyle.font(15)
            color: ToviStyle.secondary(ToviStyle.dark)
            text: modelData
        }
    }
    readonly property real contentWidth: Math.min(about.maxWidth, about.width - 32 - 2 * about.padding)
    Column {
        id: legal
        width: parent.width
        spacing: 20
        property bool open: false
        Controls.AbstractButton {
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            ToviFocusRing {}
            objectName: "aboutLegal"
            implicitWidth: legalTitle.implicitWidth
            implicitHeight: 44
            Accessible.role: Accessible.Button
            Accessible.name: "授權與第三方致謝"
            contentItem: Text {
                id: legalTitle
                text: (legal.open ? "▾ " : "▸ ") + "授權與第三方致謝"
                verticalAlignment: Text.AlignVCenter
                font: ToviStyle.font(17)
                color: ToviStyle.ink(ToviStyle.dark)
            }
            onClicked: legal.open = !legal.open
        }
        Loader {
            width: parent.width
            // An unloaded item leaves no room behind.
            height: item ? item.implicitHeight : 0
            active: legal.open
            sourceComponent: Column {
                spacing: 20
                Repeater {
                    model: ["NOTICE", "LICENSE"]
                    TextEdit {
                        objectName: "legal" + modelData
                        width: legal.width
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.PlainText
                        font.family: "monospace"
                        font.pixelSize: 14
                        color: ToviStyle.ink(ToviStyle.dark)
                        text: LegalText.text(modelData)
                    }
                }
            }
        }
    }
    GuideLink { objectName: "aboutApache"; text: "Apache License 2.0"; size: 17; target: OrrelLinks.licence }
}
