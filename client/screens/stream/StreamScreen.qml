// The remote-view screen of one session: in a wide window the top bar over the content area,
// which layers the Mac's picture, the app drawer and the settings slot; in a tall one the
// portrait halves. Over everything the lights menu of one window. It observes the window's
// session through its model and owns no connection.
import QtQuick
import Tovi.Interface
import Tovi.Features
import Tovi.Screens

Rectangle {
    id: screen
    required property var model
    // The window's clipboard sharing; none: no chip.
    property var clipboard: null
    // This device's section of the settings panel (ThisDeviceModel), or null: no section.
    property var thisDevice: null
    // The settings panel's model (HostSettingsModel), or null where the screen has no panel.
    property var settings: null
    color: "black"
    objectName: "streamScreen"

    // A loader sizes the screen before it hands over the model; the first layout is then the
    // completion's.
    onWidthChanged: if (model) model.layout(width, height)
    onHeightChanged: if (model) model.layout(width, height)
    Component.onCompleted: {
        model.layout(width, height)
        model.shown()
    }
    Component.onDestruction: if (model) model.gone()
    // Esc on a control around the picture that nothing else took gives the keyboard back to the
    // picture, and so to the Mac.
    Keys.onEscapePressed: (event) => {
        const overlay = screen.findNamed(screen, "inputOverlay")
        if (overlay && overlay.visible && !overlay.activeFocus) overlay.forceActiveFocus(Qt.OtherFocusReason)
        else event.accepted = false
    }
    function findNamed(item, name) {
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (child.objectName === name) return child
            const found = findNamed(child, name)
            if (found) return found
        }
        return null
    }
    // The tour watches the window's touches and clicks (it takes none of them).
    readonly property var shownWindow: Window.window
    onShownWindowChanged: model.tour.watchWindow(shownWindow)

    // Leaving the app closes the ruler and a lights menu, not the drawer or the settings.
    Connections {
        target: Qt.application
        function onStateChanged() {
            if (Qt.application.state !== Qt.ApplicationActive) {
                screen.model.scaleOpen = false
                screen.model.windowMenu = undefined
            }
        }
    }

    readonly property bool panelOpen: model.drawerOpen || model.settingsOpen
    // The side-monitor mode hides the bar while a source is shown and no panel is open.
    readonly property bool minimalChrome: settings !== null && settings.minimalChrome && model.activeKind !== "none"
    readonly property bool barShown: model.showsSessionBar && !(minimalChrome && !panelOpen)

    // A tall window gets the portrait halves, a wide one the bar over the content area.
    Loader {
        id: layout
        anchors.fill: parent
        sourceComponent: screen.model.portraitLayout ? portraitLayout : landscapeLayout
    }
    readonly property Item menuCard: layout.item ? layout.item.menuCard : null

    Component {
        id: portraitLayout
        PortraitStreamScreen { model: screen.model; settings: screen.settings; thisDevice: screen.thisDevice; clipboard: screen.clipboard }
    }
    Component {
        id: landscapeLayout
        Column {
            property alias menuCard: topBar.menuCard
            TopBar {
                id: topBar
                width: parent.width
                visible: screen.barShown
                height: visible ? model.bar.height : 0
                model: screen.model
            }
            Item {
                id: content
                objectName: "contentArea"
                width: parent.width
                height: parent.height - topBar.height - shortcutBar.height

                Item {
                    id: picture
                    objectName: "picture"
                    anchors.fill: parent
                    anchors.margins: screen.barShown ? 8 : 0
                    onWidthChanged: screen.model.setPanelSize(width, height)
                    onHeightChanged: screen.model.setPanelSize(width, height)
                    Component.onCompleted: screen.model.setPanelSize(width, height)
                    clip: true

                    Rectangle { anchors.fill: parent; color: StreamPalette.panel }
                    StreamPicture {
                        anchors.fill: parent
                        model: screen.model
                        // Room for the bar toggle in the corner whenever it shows.
                        reservesSessionButton: barToggle.visible
                    }
                    // Cut to the pixel shape while the bar shows; edge to edge without it.
                    PixelCorners {
                        objectName: "pictureCorners"
                        anchors.fill: parent
                        visible: screen.barShown
                    }
                    // A painted layer the size of the picture: drawn only while its border shows.
                    ToviPixelShape {
                        anchors.fill: parent
                        visible: screen.barShown
                        unit: 2
                        color: "transparent"
                        borderColor: Qt.rgba(1, 1, 1, 0.09)
                        borderWidth: 1
                    }
                    LinkLineView { text: screen.model.shownLinkLine; model: screen.model }

                    // Top trailing while the link line is hidden, else bottom trailing.
                    Loader {
                        readonly property bool atTop: screen.model.shownLinkLine === ""
                        active: screen.clipboard !== null
                        // Not under an open drawer, panel or ruler, where it could not be used.
                        visible: !screen.panelOpen && !screen.model.tour.running && screen.model.windowMenu === undefined
                                 && !screen.model.scaleOpen
                        x: 8
                        y: atTop ? 8 : parent.height - height - 8
                        width: parent.width - 16
                        sourceComponent: ClipboardChip { sharing: screen.clipboard; screenShown: !screen.panelOpen }
                    }
                }

                // Bring the bar back over the whole Mac screen, and hide it again.
                BarToggle {
                    id: barToggle
                    objectName: "barToggle"
                    visible: screen.model.activeKind === "desktop" && !screen.panelOpen && !screen.minimalChrome
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 8
                    expanded: screen.model.macBarExpanded
                    onToggled: screen.model.macBarExpanded = !screen.model.macBarExpanded
                }

                // The drawer over a dimmed picture; a tap outside it closes it.
                Rectangle {
                    anchors.fill: parent
                    color: Qt.rgba(0, 0, 0, 0.58)
                    visible: opacity > 0
                    opacity: screen.model.drawerOpen ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.OutQuad } }
                    // Only while open: the fading layer lets clicks through.
                    MouseArea { anchors.fill: parent; objectName: "drawerDim"; enabled: screen.model.drawerOpen; onClicked: screen.model.drawerOpen = false }
                }
                Loader {
                    active: screen.model.drawerOpen
                    x: 22
                    y: 8
                    width: 380
                    height: parent.height - 8 - 14
                    sourceComponent: AppDrawer { model: screen.model }
                }

                MinimalChromeExit {
                    visible: screen.minimalChrome && !screen.panelOpen
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    onClicked: screen.settings.minimalChrome = false
                }

                // While the settings panel is open a tap beside it closes it.
                MouseArea {
                    anchors.fill: parent
                    visible: screen.model.settingsOpen
                    onClicked: screen.model.setSettings(false, true)
                }
                SettingsPanelSlot {
                    anchors.fill: parent
                    model: screen.model
                    settings: screen.settings
                    thisDevice: screen.thisDevice
                    panelWidth: screen.model.bar.settingsWidth
                    trailing: screen.model.bar.padding
                }
            }
            // The shortcut bar along the bottom, while the session's switch and the screen allow it.
            Loader {
                id: shortcutBar
                width: parent.width
                height: item ? item.height : 0
                // Not in the side-monitor mode, nor while the tour runs.
                active: screen.model.shortcutBarShown && !screen.minimalChrome && !screen.model.tour.running
                sourceComponent: ShortcutBar { model: screen.model }
            }
        }
    }

    // The lights menu stays loaded while it fades out after closing.
    Loader {
        id: lights
        anchors.fill: parent
        readonly property bool wanted: screen.model.windowMenu !== undefined && screen.menuCard !== null
        active: false
        Component.onCompleted: active = wanted
        onWantedChanged: {
            if (wanted) active = true
            else if (!item) active = false
        }
        sourceComponent: WindowLightsMenu {
            model: screen.model
            open: lights.wanted
            card: screen.menuCard
            windowID: screen.model.windowMenu
            appName: screen.menuCard ? screen.menuCard.window.appName : ""
            onFaded: if (!lights.wanted) lights.active = false
        }
    }

    // The onboarding tour over everything; a pairing overlay over it hides it meanwhile.
    Loader {
        anchors.fill: parent
        active: screen.model.tour.running
        visible: screen.model.tour.shown
        sourceComponent: TourOverlay { tour: screen.model.tour; screenRoot: layout }
    }
}
