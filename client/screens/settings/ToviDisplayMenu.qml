// The pull-down menu "顯示器": which of the Mac's displays is streamed, virtual screens to add
// and remove, the resolution sheet, the overview of every display with live previews and the
// side-monitor mode. Each entry only asks the Mac; the menu shows what the session reports next.
import QtQuick
import QtQuick.Window
import Tovi.Interface
import Tovi.Screens

Item {
    id: menuRoot
    required property var panel
    readonly property var d: panel.displayMenu
    property bool dark: ToviStyle.dark
    objectName: "displayMenu"
    implicitWidth: opener.implicitWidth
    implicitHeight: opener.implicitHeight

    ToviButton {
        id: opener
        objectName: "displayMenuButton"
        compact: true
        dark: menuRoot.dark
        text: "顯示器"
        onClicked: menu.opened ? menu.close() : menu.open()
    }

    PanelMenu {
        id: menu
        objectName: "displayMenuPopup"
        dark: menuRoot.dark
        y: opener.height + 4
        x: opener.width - width

        PanelMenuItem {
            objectName: "display.resolution"
            owner: menu
            visible: menuRoot.d.resolutionShown || false
            text: "主機螢幕解析度…"
            onChosen: resolutionSheet.open()
        }
        PanelMenuItem {
            objectName: "display.minimalChrome"
            owner: menu
            visible: menuRoot.d.minimalChromeShown || false
            text: "副螢幕滿版模式（隱藏工具列）"
            marked: menuRoot.d.minimalChrome || false
            onChosen: menuRoot.panel.minimalChrome = !menuRoot.d.minimalChrome
        }
        Repeater {
            model: menuRoot.d.virtualShown && menuRoot.d.addShown ? [
                ["新增滿版延伸桌面（符合此螢幕）", "match"], ["新增延伸桌面（1920 × 1080）", "1920"],
                ["新增延伸桌面（2560 × 1440）", "2560"], ["新增延伸桌面（1280 × 800）", "1280"]] : []
            delegate: PanelMenuItem {
                required property var modelData
                objectName: "display.add." + modelData[1]
                owner: menu
                text: modelData[0]
                onChosen: menuRoot.panel.addVirtualScreen(modelData[1], Screen.width, Screen.height, Screen.devicePixelRatio)
            }
        }
        PanelMenuItem {
            objectName: "display.removeAll"
            owner: menu
            visible: (menuRoot.d.virtualShown && menuRoot.d.removeAllShown) || false
            destructive: true
            text: "移除全部延伸桌面"
            onChosen: menuRoot.panel.removeAllVirtualScreens()
        }
        Repeater {
            model: menuRoot.d.virtualShown ? menuRoot.d.removals : []
            delegate: PanelMenuItem {
                required property var modelData
                objectName: "display.remove." + modelData.slot
                owner: menu
                destructive: true
                text: modelData.title
                onChosen: menuRoot.panel.removeVirtualScreen(modelData.slot)
            }
        }
        PanelMenuItem {
            objectName: "display.virtualError"
            visible: (menuRoot.d.virtualShown && (menuRoot.d.virtualError || "").length > 0) || false
            enabled: false
            text: menuRoot.d.virtualError || ""
        }
        PanelMenuSeparator { visible: menuRoot.d.virtualShown || false }
        PanelMenuItem {
            objectName: "display.overview"
            owner: menu
            visible: menuRoot.d.overviewShown || false
            text: "查看所有螢幕…"
            onChosen: overview.open()
        }
        Repeater {
            model: menuRoot.d.displays || []
            delegate: PanelMenuItem {
                required property var modelData
                objectName: "display.choose." + modelData.id
                owner: menu
                marked: modelData.current
                text: modelData.name
                onChosen: menuRoot.panel.chooseDisplay(modelData.id)
            }
        }
    }

    ToviResolutionSheet { id: resolutionSheet; panel: menuRoot.panel }
    DisplayOverview { id: overview; panel: menuRoot.panel }
}
