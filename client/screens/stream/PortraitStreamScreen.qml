// The stream screen in a tall window, as tablet halves: the picture pane across the upper part
// and below it the controls (window bar, special keys, trackpad). The drawer opens over a
// dimmed screen below the window bar; a tap beside the settings panel closes it.
import QtQuick
import Tovi.Interface
import Tovi.Features
import Tovi.Input
import Tovi.Screens

Item {
    id: portrait
    required property var model
    property var settings: null
    property var thisDevice: null
    // The window's clipboard sharing; none: no chip.
    property var clipboard: null
    readonly property var metrics: model.portrait
    readonly property real pictureHeight: model.halves.pictureHeight
    readonly property real controlsTop: model.halves.controlsTop
    readonly property real panelTop: model.halves.panelTop
    // The drawer and the settings panel cover the rows under the bar: Tab skips those meanwhile.
    readonly property bool rowsCovered: model.drawerOpen || model.settingsOpen
    property alias menuCard: strip.menuCard
    readonly property bool stripOwnRow: model.stripNeedsOwnRow(stripSlot.width, metrics.thumbWidth, metrics.thumbSpacing,
                                                              metrics.thumbFade)
    objectName: "portraitScreen"

    Rectangle { anchors.fill: parent; color: "black" }

    Item {
        id: picture
        objectName: "picture"
        x: 8
        y: 8
        width: Math.max(0, portrait.width - 16)
        height: Math.max(0, portrait.pictureHeight - 16)
        clip: true
        onWidthChanged: portrait.model.setPanelSize(width, height)
        onHeightChanged: portrait.model.setPanelSize(width, height)
        Component.onCompleted: portrait.model.setPanelSize(width, height)

        Rectangle { anchors.fill: parent; color: StreamPalette.panel }
        StreamPicture {
            anchors.fill: parent
            model: portrait.model
        }
        PixelCorners { objectName: "pictureCorners"; anchors.fill: parent }
        ToviPixelShape {
            anchors.fill: parent
            unit: 2
            color: "transparent"
            borderColor: Qt.rgba(1, 1, 1, 0.09)
            borderWidth: 1
        }
        LinkLineView { text: portrait.model.shownLinkLine; model: portrait.model }

        // Bottom trailing in the tall shape; not under an open drawer, panel or ruler.
        Loader {
            id: chipPlace
            objectName: "chipPlace"
            readonly property bool panelOpen: portrait.model.drawerOpen || portrait.model.settingsOpen
            active: portrait.clipboard !== null
            visible: !panelOpen && !portrait.model.tour.running && portrait.model.windowMenu === undefined
                     && !portrait.model.scaleOpen
            x: 8
            y: parent.height - height - 8
            width: parent.width - 16
            sourceComponent: ClipboardChip { sharing: portrait.clipboard; screenShown: !chipPlace.panelOpen }
        }
    }

    Column {
        id: controls
        objectName: "portraitControls"
        x: portrait.metrics.padSide
        y: portrait.controlsTop + portrait.metrics.padTop
        width: Math.max(0, portrait.width - 2 * portrait.metrics.padSide)
        height: Math.max(0, portrait.height - y - portrait.metrics.padBottom)
        spacing: portrait.metrics.rowGap

        Row {
            id: windowBar
            objectName: "windowBar"
            width: controls.width
            height: portrait.metrics.barHeight
            spacing: 12

            BarButton {
                objectName: "appsButton"
                anchors.verticalCenter: parent.verticalCenter
                width: portrait.metrics.buttonWidth
                height: portrait.metrics.buttonHeight
                spacing: portrait.metrics.buttonSpacing
                open: portrait.model.drawerOpen
                symbol: "magnifyingglass"
                label: "視窗"
                accessibleName: portrait.model.drawerOpen ? "關閉 App 清單" : "開啟 App 清單"
                onClicked: portrait.model.toggleDrawer()
            }
            // The strip's place in the bar; kept empty when the strip has a row of its own, so the
            // buttons stay at the trailing end.
            Item {
                id: stripSlot
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, windowBar.width - (macMenus.visible ? 5 : 4) * (portrait.metrics.buttonWidth + windowBar.spacing))
                height: portrait.metrics.thumbHeight + 2 * portrait.metrics.thumbPad
            }
            // Only with menus or a note from the Mac, and only in a bar wide enough for it.
            MacMenuButton {
                id: macMenus
                readonly property bool wanted: menus !== null && menus.hasContent
                    && windowBar.width >= (portrait.metrics.buttonWidth + 12) * 5 + portrait.metrics.thumbWidth + 16
                anchors.verticalCenter: parent.verticalCenter
                width: portrait.metrics.buttonWidth
                height: portrait.metrics.buttonHeight
                spacing: portrait.metrics.buttonSpacing
                menus: portrait.model.macMenus
                visible: wanted || opacity > 0
                opacity: wanted && !portrait.model.scaleOpen ? 1 : 0
                enabled: wanted && !portrait.model.scaleOpen
                Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.OutQuad } }
                onMenusOpened: portrait.model.menusOpened()
                onMenusClosed: portrait.model.menusClosed()
            }
            TextScaleControl {
                anchors.verticalCenter: parent.verticalCenter
                width: portrait.metrics.buttonWidth
                height: portrait.metrics.buttonHeight
                model: portrait.model
                pointsPerStep: 36
            }
            BarButton {
                objectName: "desktopButton"
                anchors.verticalCenter: parent.verticalCenter
                width: portrait.metrics.buttonWidth
                height: portrait.metrics.buttonHeight
                spacing: portrait.metrics.buttonSpacing
                open: portrait.model.activeKind === "desktop"
                symbol: "desktopcomputer"
                label: "桌面"
                accessibleName: "顯示 Mac 桌面"
                opacity: portrait.model.scaleOpen ? 0 : 1
                enabled: !portrait.model.scaleOpen
                Behavior on opacity { NumberAnimation { duration: 160; easing.type: Easing.OutQuad } }
                onClicked: portrait.model.selectDesktop()
            }
            BarButton {
                objectName: "settingsButton"
                anchors.verticalCenter: parent.verticalCenter
                width: portrait.metrics.buttonWidth
                height: portrait.metrics.buttonHeight
                spacing: portrait.metrics.buttonSpacing
                open: portrait.model.settingsOpen
                symbol: "gearshape"
                label: "設定"
                accessibleName: portrait.model.settingsLabel
                opacity: portrait.model.scaleOpen ? 0 : 1
                enabled: !portrait.model.scaleOpen
                Behavior on opacity { NumberAnimation { duration: 160; easing.type: Easing.OutQuad } }
                onClicked: portrait.model.setSettings(!portrait.model.settingsOpen, true)
            }
        }
        // A narrow window's bar leaves the strip too few whole cards: it gets this row instead.
        Item {
            id: stripRow
            objectName: "stripRow"
            visible: portrait.stripOwnRow
            width: controls.width
            height: portrait.metrics.thumbHeight + 2 * portrait.metrics.thumbPad
        }
        KeyRowCaps {
            width: controls.width
            height: portrait.model.halves.keyRowHeight
            model: portrait.model
            enabled: !portrait.rowsCovered
        }
        // The trackpad takes the rest of the height.
        Trackpad {
            id: trackpad
            objectName: "trackpad"
            color: StreamPalette.trackpad
            hintColor: StreamPalette.muted
            enabled: !portrait.rowsCovered
            width: controls.width
            height: Math.max(0, controls.height - windowBar.height - portrait.model.halves.keyRowHeight
                             - 2 * controls.spacing - (stripRow.visible ? stripRow.height + controls.spacing : 0))
            Component.onCompleted: portrait.model.attachTrackpad(trackpad)
        }
    }

    WindowStrip {
        id: strip
        parent: portrait.stripOwnRow ? stripRow : stripSlot
        anchors.fill: parent
        model: portrait.model
        cardWidth: portrait.metrics.thumbWidth
        cardHeight: portrait.metrics.thumbHeight
        spacing: portrait.metrics.thumbSpacing
        pad: portrait.metrics.thumbPad
        fade: portrait.metrics.thumbFade
        badge: portrait.metrics.badge
        fadeColor: "black"
        opacity: portrait.model.scaleOpen ? 0.2 : 1
        enabled: !portrait.model.scaleOpen && !portrait.rowsCovered
        Behavior on opacity { NumberAnimation { duration: 160; easing.type: Easing.OutQuad } }
    }

    // The drawer over a dimmed screen; a tap on the dimming closes it.
    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.58)
        visible: opacity > 0
        opacity: portrait.model.drawerOpen ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.OutQuad } }
        // Only while open: the fading layer lets clicks through.
        MouseArea { anchors.fill: parent; objectName: "drawerDim"; enabled: portrait.model.drawerOpen; onClicked: portrait.model.drawerOpen = false }
    }
    Loader {
        active: portrait.model.drawerOpen
        x: 22
        y: portrait.panelTop
        width: Math.min(portrait.width - 44, 380)
        height: Math.max(0, portrait.height - y - portrait.metrics.padBottom)
        sourceComponent: AppDrawer { model: portrait.model }
    }

    // While the settings panel is open a tap beside it, the window bar included, closes it.
    MouseArea {
        anchors.fill: parent
        visible: portrait.model.settingsOpen
        onClicked: portrait.model.setSettings(false, true)
    }
    SettingsPanelSlot {
        x: 0
        y: portrait.panelTop - 8
        width: portrait.width
        height: Math.max(0, portrait.height - y)
        model: portrait.model
        settings: portrait.settings
        thisDevice: portrait.thisDevice
        panelWidth: Math.min(portrait.width - 2 * portrait.metrics.padSide, 360)
        trailing: portrait.metrics.padSide
    }
}
