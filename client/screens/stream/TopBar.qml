// The row of controls above the picture: the app list, the window strip, the text-scale ruler
// and the keyboard, desktop and settings buttons. While the ruler is open the strip dims and the
// buttons after it step out of reach.
import QtQuick
import Tovi.Interface
import Tovi.Screens

Item {
    id: bar
    property var model
    readonly property var metrics: model.bar
    property alias menuCard: strip.menuCard
    height: metrics.height
    objectName: "topBar"

    Rectangle { anchors.fill: parent; color: StreamPalette.bar }

    Row {
        id: row
        anchors.fill: parent
        anchors.leftMargin: bar.metrics.padding
        anchors.rightMargin: bar.metrics.padding
        spacing: bar.metrics.gap

        BarButton {
            objectName: "appsButton"
            anchors.verticalCenter: parent.verticalCenter
            width: bar.metrics.buttonWidth
            height: bar.metrics.buttonHeight
            spacing: bar.metrics.buttonSpacing
            open: bar.model.drawerOpen
            symbol: "magnifyingglass"
            label: "視窗"
            accessibleName: bar.model.drawerOpen ? "關閉 App 清單" : "開啟 App 清單"
            onClicked: bar.model.toggleDrawer()
        }
        WindowStrip {
            id: strip
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - (macMenus.visible ? 6 : 5) * (bar.metrics.buttonWidth + bar.metrics.gap)
            height: bar.metrics.thumbHeight + 2 * bar.metrics.thumbPad
            model: bar.model
            cardWidth: bar.metrics.thumbWidth
            cardHeight: bar.metrics.thumbHeight
            spacing: bar.metrics.thumbSpacing
            pad: bar.metrics.thumbPad
            fade: bar.metrics.thumbFade
            badge: 24
            fadeColor: StreamPalette.bar
            opacity: bar.model.scaleOpen ? 0.2 : 1
            enabled: !bar.model.scaleOpen
            Behavior on opacity { NumberAnimation { duration: 160; easing.type: Easing.OutQuad } }
        }
        // Only while the Mac sent a menu or a note, and the bar has room for it.
        MacMenuButton {
            id: macMenus
            readonly property bool wanted: menus !== null && menus.hasContent && bar.model.menusFit
            anchors.verticalCenter: parent.verticalCenter
            width: bar.metrics.buttonWidth
            height: bar.metrics.buttonHeight
            spacing: bar.metrics.buttonSpacing
            menus: bar.model.macMenus
            visible: wanted || opacity > 0
            opacity: wanted && !bar.model.scaleOpen ? 1 : 0
            enabled: wanted && !bar.model.scaleOpen
            Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.OutQuad } }
            onMenusOpened: bar.model.menusOpened()
            onMenusClosed: bar.model.menusClosed()
        }
        TextScaleControl {
            anchors.verticalCenter: parent.verticalCenter
            width: bar.metrics.buttonWidth
            height: bar.metrics.buttonHeight
            model: bar.model
            pointsPerStep: bar.model.scalePointsPerStep(bar.metrics.buttonHeight)
        }
        Repeater {
            model: [
                { name: "keyboardButton", symbol: "keyboard", label: "鍵盤" },
                { name: "desktopButton", symbol: "desktopcomputer", label: "桌面" },
                { name: "settingsButton", symbol: "gearshape", label: "設定" }
            ]
            delegate: BarButton {
                objectName: modelData.name
                anchors.verticalCenter: parent.verticalCenter
                width: bar.metrics.buttonWidth
                height: bar.metrics.buttonHeight
                spacing: bar.metrics.buttonSpacing
                symbol: modelData.symbol
                label: modelData.label
                opacity: bar.model.scaleOpen ? 0 : 1
                enabled: !bar.model.scaleOpen
                Behavior on opacity { NumberAnimation { duration: 160; easing.type: Easing.OutQuad } }
                open: index === 0 ? bar.model.keyboardShown
                    : index === 1 ? bar.model.activeKind === "desktop"
                    : bar.model.settingsOpen
                accessibleName: index === 0 ? (bar.model.keyboardShown ? "隱藏鍵盤" : "顯示鍵盤")
                    : index === 1 ? "顯示 Mac 桌面"
                    : bar.model.settingsLabel
                onClicked: {
                    if (index === 0) bar.model.toggleKeyboard()
                    else if (index === 1) bar.model.selectDesktop()
                    else bar.model.setSettings(!bar.model.settingsOpen, true)
                }
            }
        }
    }
}
