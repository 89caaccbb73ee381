// The window's "畫面" menu while a Mac's picture shows (the stream or view-only): the statistics
// line, one picture pixel per screen pixel and the zoom. Each choice is the session's own value,
// so the switches elsewhere (the view-only tools) show the same. The Mac's menus follow it.
import QtQuick
import QtQuick.Controls as Controls
import Tovi.Screens

ToviMenu {
    id: menu
    required property var session
    readonly property var screen: session.screenModel
    title: "畫面"
    objectName: "view"
    enabled: session.content === "stream" || session.content === "viewOnly"

    ToviMenuItem {
        objectName: "picture.stats"
        text: "顯示即時連線資訊"
        checkable: true
        checked: menu.session.showsConnectionStats
        onTriggered: {
            menu.session.showsConnectionStats = checked
            checked = Qt.binding(() => menu.session.showsConnectionStats)
        }
    }
    ToviMenuItem {
        objectName: "picture.actualPixels"
        text: "以原始像素顯示（1:1）"
        checkable: true
        checked: menu.session.actualPixels
        onTriggered: {
            menu.session.actualPixels = checked
            checked = Qt.binding(() => menu.session.actualPixels)
        }
    }
    // The screenshot editor over the picture now on screen; nothing opens before the first picture.
    ToviMenuItem {
        objectName: "picture.screenshot"
        indented: true
        text: "截圖與標註…"
        onTriggered: if (menu.screen.markup) menu.screen.markup.takeSnapshot(false)
    }
    Controls.MenuSeparator {}
    // The zoom, while the picture is not shown pixel for pixel.
    ToviMenuItem {
        enabled: false
        indented: true
        text: "畫面縮放"
    }
    Controls.ButtonGroup { id: zooms; exclusive: true }
    Instantiator {
        model: [1, 1.5, 2, 3]
        delegate: ToviMenuItem {
            required property real modelData
            objectName: "picture.zoom" + modelData
            text: modelData + "×"
            enabled: !menu.session.actualPixels
            checkable: true
            checked: Math.abs(menu.screen.canvasZoom - modelData) < 0.001
            Controls.ButtonGroup.group: zooms
            onTriggered: {
                menu.screen.canvasZoom = modelData
                checked = Qt.binding(() => Math.abs(menu.screen.canvasZoom - modelData) < 0.001)
            }
        }
        onObjectAdded: (index, object) => menu.addItem(object)
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }
}
