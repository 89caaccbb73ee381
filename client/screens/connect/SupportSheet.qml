// The tip-jar sheet: the three voluntary tips with the store's prices, the store's progress and
// status line, a retry for a failed price fetch, and the support and privacy links. Every value
// is the program's one ToviSupportStore's; the sheet keeps nothing. On a platform without a store
// it says that tipping is not possible here. Texts naming the store's first platform are shown
// through the display-text table.
import QtQuick
import Tovi.Interface
import Tovi.Screens

SheetFrame {
    id: sheet
    objectName: "supportSheet"
    title: "支持 Tovi"
    buttonName: "supportDone"
    spacing: 22
    signal close()
    onButtonClicked: sheet.close()
    onDismissed: sheet.close()
    // Each showing asks for the prices; a fetch already running is not started again.
    Component.onCompleted: ToviSupportStore.load()

    readonly property var store: ToviSupportStore

    Row {
        spacing: 14
        ToviPixelIcon { width: 40; height: 40; kind: "heart"; color: ToviStyle.ink(ToviStyle.dark) }
        ToviPixelText { text: "讓小Tovi\n繼續長大"; size: 24; color: ToviStyle.ink(ToviStyle.dark) }
    }
    Text {
        width: parent.width
        wrapMode: Text.Wrap
        font: ToviStyle.font(18)
        color: ToviStyle.ink(ToviStyle.dark)
        text: "Velnor Tovi 的全部功能都免費。喜歡這張小Tovi的話，可以自願支持後續開發。"
    }
    Text {
        width: parent.width
        wrapMode: Text.Wrap
        font: ToviStyle.font(16)
        color: ToviStyle.secondary(ToviStyle.dark)
        text: ToviWords.text("單次贊助，不會自動續訂，也不會解鎖額外功能。每次點選都會由 Apple 確認購買。")
    }
    Row {
        objectName: "supportLoading"
        visible: sheet.store.loading
        height: visible ? 44 : 0
        spacing: 8
        BusyIndicatorDots { anchors.verticalCenter: parent.verticalCenter }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: ToviWords.text("正在向 Apple 取得價格…")
            font: ToviStyle.font(18)
            color: ToviStyle.ink(ToviStyle.dark)
        }
    }
    Repeater {
        model: sheet.store.products
        ToviButton {
            id: product
            objectName: modelData.id
            width: sheet.flickable.width > 0 ? Math.min(sheet.maxWidth, sheet.flickable.width - 2 * sheet.padding) : 300
            tone: "rose"
            enabled: !sheet.store.purchasing
            Accessible.name: modelData.displayName + "，" + modelData.displayPrice + "，單次贊助"
            contentItem: Item {
                implicitHeight: Math.max(44 - 25, name.implicitHeight)
                Text {
                    id: name
                    width: parent.width - price.width - 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData.displayName
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: ToviStyle.font(18)
                    color: ToviStyle.ink(ToviStyle.dark)
                }
                Text {
                    id: price
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData.displayPrice
                    textFormat: Text.PlainText
                    font: ToviStyle.font(18)
                    color: ToviStyle.ink(ToviStyle.dark)
                }
            }
            onClicked: sheet.store.purchase(modelData.id)
        }
    }
    Column {
        objectName: "supportLoadError"
        visible: sheet.store.loadError
        width: parent.width
        spacing: 12
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            font: ToviStyle.font(18)
            color: ToviStyle.ink(ToviStyle.dark)
            text: "暫時無法取得完整的贊助選項。網路恢復後可以重試，所有功能仍可免費使用。"
        }
        ToviButton {
            objectName: "supportRetry"
            text: "重新取得價格"
            tone: "sky"
            enabled: !sheet.store.loading && !sheet.store.purchasing
            onClicked: sheet.store.load()
        }
    }
    Text {
        objectName: "supportUnavailable"
        visible: sheet.store.unavailable
        width: parent.width
        wrapMode: Text.Wrap
        font: ToviStyle.font(18)
        color: ToviStyle.ink(ToviStyle.dark)
        text: "這個版本沒有可用的商店，無法在程式內贊助。所有功能仍可免費使用。"
    }
    Row {
        objectName: "supportPurchasing"
        visible: sheet.store.purchasing
        spacing: 8
        BusyIndicatorDots { anchors.verticalCenter: parent.verticalCenter }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: ToviWords.text("請在 Apple 視窗確認…")
            font: ToviStyle.font(18)
            color: ToviStyle.ink(ToviStyle.dark)
        }
    }
    ToviPixelPanel {
        objectName: "supportMessage"
        visible: sheet.store.message.length > 0
        width: parent.width
        height: visible ? messageText.implicitHeight + 32 : 0
        tone: "mint"
        unit: 2
        dark: ToviStyle.dark
        Accessible.role: Accessible.StaticText
        Accessible.name: messageText.text
        onVisibleChanged: if (visible) Announcer.post(this, sheet.store.message)
        Text {
            id: messageText
            objectName: "supportMessageText"
            x: 16; y: 16
            width: parent.width - 32
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            font: ToviStyle.font(18)
            color: ToviStyle.ink(ToviStyle.dark)
            text: ToviWords.text(sheet.store.message)
            onTextChanged: if (parent.visible) Announcer.post(parent, sheet.store.message)
        }
    }
    Text {
        width: parent.width
        wrapMode: Text.Wrap
        font: ToviStyle.font(15)
        color: ToviStyle.secondary(ToviStyle.dark)
        text: ToviWords.text("贊助由 Apple 處理付款。Tovi 不會取得你的信用卡資料。謝謝每一份支持，也謝謝 Orrel 與開源貢獻者。")
    }
    GuideLink { objectName: "supportContact"; text: "購買遇到問題？聯絡 Velnor"; size: 17; target: OrrelLinks.support }
    GuideLink { objectName: "supportPrivacy"; text: "隱私權政策"; size: 17; target: OrrelLinks.privacy }
}
