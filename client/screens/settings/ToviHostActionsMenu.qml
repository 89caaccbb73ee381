// The pull-down menu "Mac 電源與顯示器控制": wake, lock or darken the Mac's display, keep it
// awake while connected, clean up virtual screens after a disconnect, and put it to sleep or
// restart it after a confirmation. The two switches show the Mac's answer, not the tap.
import QtQuick
import Tovi.Interface
import Tovi.Screens

Item {
    id: power
    required property var panel
    readonly property var p: panel.power
    property bool dark: ToviStyle.dark
    objectName: "powerMenu"
    implicitWidth: opener.implicitWidth
    implicitHeight: opener.implicitHeight

    ToviButton {
        id: opener
        objectName: "powerMenuButton"
        compact: true
        dark: power.dark
        text: "Mac 電源與顯示器控制"
        onClicked: menu.opened ? menu.close() : menu.open()
    }
    PanelMenu {
        id: menu
        objectName: "powerMenuPopup"
        dark: power.dark
        y: opener.height + 4
        x: opener.width - width
        PanelMenuItem { objectName: "power.wakeDisplay"; owner: menu; text: "喚醒 Mac 顯示器"; onChosen: power.panel.hostAction("wakeDisplay") }
        PanelMenuItem {
            objectName: "power.lockScreen"; owner: menu; visible: power.p.hostAllowsRemoteInput || false
            text: "鎖定 Mac 螢幕"; onChosen: power.panel.hostAction("lockScreen")
        }
        PanelMenuItem {
            objectName: "power.sleepDisplay"; owner: menu; visible: power.p.hostAllowsRemoteInput || false
            text: "關閉 Mac 顯示器"; onChosen: power.panel.hostAction("sleepDisplay")
        }
        PanelMenuSeparator { visible: power.p.hostAllowsRemoteInput || false }
        PanelMenuItem {
            objectName: "power.keepAwake"; owner: menu; visible: power.p.hostAllowsRemoteInput || false
            marked: power.p.keepAwake || false
            text: "連線時保持 Mac 不休眠"; onChosen: power.panel.setHostSwitch("setKeepAwake", !power.p.keepAwake)
        }
        PanelMenuItem {
            objectName: "power.autoClean"; owner: menu; visible: power.p.hostAllowsRemoteInput || false
            marked: power.p.autoClean || false
            text: "斷線後自動清理延伸螢幕"; onChosen: power.panel.setHostSwitch("setAutoCleanVirtualScreens", !power.p.autoClean)
        }
        PanelMenuSeparator { visible: power.p.hostAllowsRemoteInput || false }
        PanelMenuItem {
            objectName: "power.sleepMac"; owner: menu; visible: power.p.hostAllowsRemoteInput || false
            destructive: true; text: "讓 Mac 睡眠…"; onChosen: sleepDialog.open()
        }
        PanelMenuItem {
            objectName: "power.restartMac"; owner: menu; visible: power.p.hostAllowsRemoteInput || false
            destructive: true; text: "重新啟動 Mac…"; onChosen: restartDialog.open()
        }
    }
    ConfirmDialog {
        id: sleepDialog
        objectName: "sleepConfirmation"
        title: "要讓 Mac 進入睡眠嗎？"
        message: "睡眠後會中斷目前的遠端連線；若要重新喚醒，需在同區域網路使用 WoL。"
        confirmText: "讓 Mac 睡眠"
        onConfirmed: power.panel.confirmPower("sleepMac")
    }
    ConfirmDialog {
        id: restartDialog
        objectName: "restartConfirmation"
        title: "要重新啟動 Mac 嗎？"
        message: "重開機期間會中斷連線，等待 Mac 重新開機並開啟 Velnor Tovi 後可再連回。"
        confirmText: "重新啟動 Mac"
        onConfirmed: power.panel.confirmPower("restartMac")
    }
}
