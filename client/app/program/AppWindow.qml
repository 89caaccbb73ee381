// One window of the program: its root view switches between the files-only panel, the view-only
// screen, the stream screen and the connect screen as the window's session says, starts the
// session's discovery when shown, and turns shortcut prompts into an alert. The app's menu opens
// another window with its own session; the Mac's menus follow it in the menu bar.
import QtQuick
import QtQuick.Controls as Controls
import Tovi.Interface
import Tovi.Screens
import Tovi.Features

Controls.ApplicationWindow {
    id: window
    required property var session
    required property var windows
    width: 1100
    height: 760
    visible: true
    title: session.connected && session.macName.length > 0 ? "Velnor Tovi — " + session.macName : "Velnor Tovi"
    color: "black"

    // Dark during every session; the kit's light scheme elsewhere.
    Binding { target: ToviStyle; property: "dark"; value: window.session.connected }

    // Each showing is one appearance; the first comes when the window is first shown.
    onVisibleChanged: if (visible) window.session.appear()

    // The program's own menu and its picture menu, then the connected Mac's menus while this is
    // the only window.
    menuBar: ToviMenuBar {
        id: menuBar
        objectName: "menuBar"
        ToviMenu {
            title: "Velnor Tovi"
            Controls.Action { text: "新視窗"; shortcut: StandardKey.New; onTriggered: window.windows.newWindow() }
            // The same as the settings panel's pair-this-device button.
            Controls.Action {
                text: "配對這台電腦…"
                enabled: window.session.content === "stream"
                onTriggered: window.session.screenModel.openPairingOverlay()
            }
            // Stands in for the host settings panel's shortcut-bar switch until that panel exists.
            Controls.Action {
                id: shortcutBarAction
                objectName: "shortcutBarAction"
                text: "顯示快捷鍵列"
                checkable: true
                onToggled: window.session.screenModel.showsShortcutBar = checked
            }
            Controls.Action {
                objectName: "mirrorAction"
                text: "觀看螢幕廣播…"
                onTriggered: window.session.mirrorShown = true
            }
            Controls.Action { text: "結束"; shortcut: StandardKey.Quit; onTriggered: window.windows.quit() }
        }
        PictureMenu { session: window.session }
    }

    Binding { target: shortcutBarAction; property: "checked"; value: window.session.screenModel.showsShortcutBar }
    MacMenuBarInsert { bar: menuBar; menus: window.session.macMenus }

    Loader {
        id: content
        objectName: "windowContent"
        anchors.fill: parent
        // Under the pairing overlay or the mirror viewer the stream takes nothing: no pointer, wheel
        // or key reaches the Mac.
        enabled: !window.pairingOverlay && !window.session.mirrorShown
        // Followed, not bound: changing the content ends the screen it replaces, which reports
        // back into the session at once; a binding would see its own change arrive while it is
        // still being written. A change that arrives meanwhile is followed in turn, and the
        // component is always the one of the latest kind.
        property string kind: ""
        function follow() {
            const now = window.session.content
            if (now === kind) return
            kind = now
            if (kind !== "stream") window.session.screenModel.closePairingOverlay()
            window.syncPairingOverlay()
            // The other screens load from their files when first shown: their types (and all
            // they use) are not read for the connect screen's first frame.
            const session = window.session
            if (kind === "filesOnly") setSource("qrc:/Tovi/Screens/files/FilesOnlyPanel.qml", {session: session})
            else if (kind === "viewOnly") setSource("qrc:/Tovi/Screens/stream/ViewOnlyScreen.qml", {session: session})
            else if (kind === "stream") setSource("qrc:/Tovi/Screens/stream/StreamScreen.qml", {
                model: session.screenModel, settings: session.settingsPanel,
                clipboard: session.clipboard, thisDevice: session.thisDevice })
            else sourceComponent = connectScreen
        }
        Component.onCompleted: follow()
        Connections {
            target: window.session
            function onChanged() { content.follow() }
        }
    }
    // The pairing overlay over a running stream, asked for or opened by a pairing link; it goes
    // when the stream does (the content's kind change closes it).
    // Followed, not bound: opening it moves the keyboard, which the screen reports back at once.
    property bool pairingOverlay: false
    function syncPairingOverlay() {
        window.pairingOverlay = window.session.content === "stream" && window.session.screenModel.overlayShown
    }
    Connections {
        target: window.session.screenModel
        function onScreenChanged() { window.syncPairingOverlay() }
    }
    // Loaded from its file when first opened, as the editor and the viewer below.
    Loader {
        id: pairingOverlayLoader
        anchors.fill: parent
        active: window.pairingOverlay
        Component.onCompleted: setSource("qrc:/Tovi/Screens/pairing/PairingOverlay.qml", {session: window.session})
        Connections {
            target: pairingOverlayLoader.item
            function onClose() { window.session.screenModel.closePairingOverlay() }
        }
    }
    // The screenshot editor over the window while a screenshot is being marked up; a new capture
    // reaches the open sheet through the binding.
    Loader {
        id: snapshotEditorLoader
        active: window.session.markup.snapshot !== null
        Component.onCompleted: setSource("qrc:/Tovi/Features/markup/SnapshotEditorSheet.qml",
                                         {editor: Qt.binding(() => window.session.markup.snapshot)})
        Connections {
            target: snapshotEditorLoader.item
            function onDismissed() { window.session.markup.closeSnapshot() }
        }
    }
    // The settings panel's pairing button opens the pairing overlay over the running stream.
    Connections {
        target: window.session.settingsPanel
        function onPairThisDeviceRequested() { window.session.screenModel.openPairingOverlay() }
    }
    Component { id: connectScreen; ConnectScreen { session: window.session } }

    // Stop, save and discard of a recording, over the bottom edge of whatever the window shows.
    // It floats rather than taking room: a smaller picture would resize the Mac's stream, and a
    // new picture size ends the movie.
    RecordingBar {
        model: window.session.recordingBar
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; bottomMargin: 10 }
    }

    // The shortcut alert: a saved Mac's shortcut offers to connect; any other prompt only informs.
    Rectangle {
        objectName: "shortcutAlert"
        anchors.fill: parent
        visible: window.session.shortcutMessage.length > 0
        color: "#80000000"
        MouseArea { anchors.fill: parent }
        ToviSurface {
            anchors.centerIn: parent
            width: Math.min(420, parent.width - 40)
            tone: "paper"
            Column {
                width: parent.width
                spacing: 16
                Text {
                    objectName: "shortcutTitle"
                    width: parent.width
                    text: window.session.shortcutDials ? "連線到 " + window.session.shortcutMessage + "？" : "裝置捷徑"
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: ToviStyle.font(18)
                    color: ToviStyle.ink(ToviStyle.dark)
                }
                Text {
                    objectName: "shortcutMessage"
                    width: parent.width
                    visible: !window.session.shortcutDials
                    text: window.session.shortcutMessage
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: ToviStyle.font(16)
                    color: ToviStyle.ink(ToviStyle.dark)
                }
                Row {
                    spacing: 12
                    ToviButton {
                        objectName: "shortcutDial"
                        visible: window.session.shortcutDials
                        text: "透過 Tailscale 連線"
                        tone: "mint"
                        onClicked: window.session.dialShortcut()
                    }
                    ToviButton {
                        objectName: "shortcutClose"
                        text: window.session.shortcutDials ? "取消" : "好"
                        onClicked: window.session.closeShortcutPrompt()
                    }
                }
            }
        }
    }

    // The screen-mirror viewer, from the menu or a viewing link opened from the desktop.
    Loader {
        id: mirrorViewerLoader
        anchors.fill: parent
        active: window.session.mirrorShown
        Component.onCompleted: setSource("qrc:/Tovi/Features/mirror/MirrorViewer.qml",
                                         {objectName: "mirrorViewer", receiver: window.session.mirror})
        Connections {
            target: mirrorViewerLoader.item
            function onClosed() { window.session.mirrorShown = false }
        }
    }

    // The app lock over the whole window, menu bar included, above every layer before it.
    ToviAppLockOverlay {
        parent: window.contentItem.parent
        anchors.fill: parent
        controller: ToviAppLockController
        source: content
    }
}
